// Owner of the spellers of the run and of the personal word list.
#include "spell/dictionaries.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "config/settings.h"

namespace tumek {

namespace {

// Opened spellers by dictionary name; null for one that failed to load, so
// it is not tried again at every key.
std::map<std::string, std::unique_ptr<Speller>, std::less<>> opened;

// Follows symbolic links, so a link to a regular file counts; a directory or a failed stat gives
// false.
bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool has_files(const std::string& base) { return is_file(base + ".aff") && is_file(base + ".dic"); }

// Directories in the order they are tried: the entries of DICPATH first, then the two fixed ones.
// "/a::/b" gives /a and /b ahead of them.
std::vector<std::string> search_dirs() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("DICPATH"); env != nullptr) {
    std::string_view rest = env;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      // An empty entry is skipped, since it would turn into a lookup in the root directory. The
      // last entry has no colon after it, and substr with npos takes all that is left.
      if (colon != 0) dirs.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.emplace_back("/usr/share/hunspell");
  dirs.emplace_back("/usr/share/myspell/dicts");
  return dirs;
}

std::string language_of(std::string_view charset) {
  for (std::string_view cyrillic : {"CP866", "KOI8-R", "CP1251", "ISO-8859-5"})
    if (charset == cyrillic) return "ru_RU";
  if (charset == "KOI8-U") return "uk_UA";
  return "en_US";
}

// The first name that is set wins, even an empty one: an area with an empty name does not fall
// back to its group, and SpellerFor then gives null.
std::optional<std::string> named_dictionary(const MsgArea* area) {
  if (area != nullptr && area->speller) return area->speller;
  if (area != nullptr && area->group_speller) return area->group_speller;
  return string_vars.speller;
}

// Each line of the user's list, accepted by `speller`.
void load_personal_words(Speller& speller) {
  std::ifstream in(PersonalWordsPath(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) speller.Accept(line);
  }
}

}  // namespace

std::optional<std::string> FindDictionary(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string base(name);
    if (has_files(base)) return base;
    return std::nullopt;
  }
  for (const std::string& dir : search_dirs()) {
    std::string base = dir + "/" + std::string(name);
    // Both files must be in the same directory; one that holds only the .aff is passed over.
    if (has_files(base)) return base;
  }
  return std::nullopt;
}

std::string ChooseDictionary(const MsgArea* area, std::string_view charset) {
  // A configured name is returned without looking for its files; only the language's default is
  // checked. SpellerFor gives null for a named dictionary that is not found.
  if (std::optional<std::string> named = named_dictionary(area)) return *named;
  std::string language = language_of(charset);
  return FindDictionary(language) ? language : std::string();
}

std::vector<std::string> MissingDictionaries() {
  std::vector<std::string> names;
  const auto note = [&](const OptText& name) {
    if (!name || FindDictionary(*name)) return;
    for (const std::string& n : names)
      if (n == *name) return;
    names.push_back(*name);
  };
  note(string_vars.speller);
  for (const GroupEntry& g : group) note(g.speller);
  for (const MsgArea& a : arealist) note(a.speller);
  return names;
}

Speller* SpellerFor(const MsgArea* area, std::string_view charset) {
  const std::string name = ChooseDictionary(area, charset);
  if (name.empty()) return nullptr;
  auto it = opened.find(name);
  if (it == opened.end()) {
    std::unique_ptr<Speller> speller;
    if (std::optional<std::string> base = FindDictionary(name)) speller = OpenHunspell(*base);
    if (speller) load_personal_words(*speller);
    // A failure is stored as null too, so a dictionary installed later is noticed only after
    // CloseSpellers. The word list is read just once per speller; later additions arrive through
    // AddPersonalWord.
    it = opened.emplace(name, std::move(speller)).first;
  }
  return it->second.get();
}

// Pointers handed out by SpellerFor dangle after this.
void CloseSpellers() { opened.clear(); }

std::string PersonalWordsPath() {
  std::string config = string_vars.config_file.value_or("tumek.cfg");
  // A relative path is taken from the home directory, so there is a slash for rfind to find:
  // "/home/u" and "tumek.cfg" give "/home/u/tumek.words".
  if (config.empty() || config[0] != '/') config = string_vars.home_dir.value_or(".") + "/" + config;
  return config.substr(0, config.rfind('/') + 1) + "tumek.words";
}

bool AddPersonalWord(std::string_view word) {
  // A line break inside the word would be read back as two entries.
  if (word.empty() || word.find_first_of("\r\n") != std::string_view::npos) return false;
  std::ofstream out(PersonalWordsPath(), std::ios::binary | std::ios::app);
  out << word << '\n';
  // Closing flushes the buffer, so a write that fails only then still shows in the result.
  out.close();
  for (auto& [name, speller] : opened)
    if (speller) speller->Accept(word);
  return bool(out);
}

}  // namespace tumek
