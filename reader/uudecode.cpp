// The uudecoder of the reader. File names and permission bits come from the
// message, that is from a stranger: the proposed name never leaves the
// current directory, and nothing existing is replaced without asking.
#include "reader/uudecode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/normalc.h"
#include "msgbase/fileio.h"
#include "reader/screen_api.h"

namespace tumek {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Maps a character to 0..63: a space gives 0, '!' gives 1 and 'M' gives 45. The mask also makes
// '`' 0 and wraps any other byte into range, so no character is rejected.
unsigned sixbits(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 63; }

// Calls `fn` with each line of the text as it is stored: lines without a
// line end continue on the next one (reflow cut them), and a rotation of the
// display is undone (both rotations are their own inverse).
template <typename Fn>
void for_each_paragraph_line(const TextLine* line, Fn&& fn) {
  std::string joined;
  for (; line != nullptr; line = line->next) {
    // Pieces are added until one ends in a newline, so an encoded line cut for display reaches fn
    // whole.
    for (char c : line->text) joined += rot13 != 0 ? handle_rot(c) : c;
    if (!joined.empty() && joined.back() == '\n') {
      joined.pop_back();
      if (!fn(std::string_view(joined))) return;
      joined.clear();
    }
  }
  // The last line may lack its newline and is still passed on.
  if (!joined.empty()) fn(std::string_view(joined));
}

// "a/b" gives "a", "/b" gives "/" and a plain "b" gives ".".
std::string parent_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t current_umask() {
  // umask() tells the old mask only while setting a new one, so the second call puts it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

UuWrite create_new(const std::string& path, std::string_view data, unsigned mode) {
  // O_EXCL makes the open fail when the name is taken, even by a dangling link, so this path
  // cannot overwrite. The system applies the umask to the mode here.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, uu_file_mode(mode)));
  if (!fd.valid()) return errno == EEXIST ? UuWrite::exists : UuWrite::cannot_create;
  // The close is checked too, since a write error may show up only there; a partial file is then
  // removed.
  if (!write_at(fd.get(), data.data(), data.size(), 0) || !fd.reset()) {
    ::unlink(path.c_str());
    return UuWrite::write_failed;
  }
  return UuWrite::written;
}

// Writes beside the old file under a temporary name and renames it over the
// old one, so a failed write keeps the old file.
UuWrite replace_existing(const std::string& path, std::string_view data, unsigned mode) {
  // The temporary file is in the target's directory because rename() cannot move a file across
  // file systems.
  std::string temp = parent_directory(path) + "/.tumek-uu-XXXXXX";
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd.valid()) return UuWrite::cannot_create;
  // mkstemp() creates the file for its owner only, and fchmod() ignores the umask, so the mask is
  // taken out by hand to match a newly created file.
  const bool complete = ::fchmod(fd.get(), uu_file_mode(mode) & ~current_umask()) == 0 &&
                        write_at(fd.get(), data.data(), data.size(), 0);
  // reset() stands first so that the descriptor is closed even after a failed write.
  if (!fd.reset() || !complete) {
    ::unlink(temp.c_str());
    return UuWrite::write_failed;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return UuWrite::cannot_create;
  }
  return UuWrite::written;
}

void warn_not_written() { ChoiceBox("", "WARNING: Could not write to file", "  Ok  "); }

}  // namespace

// "begin 644 my file.txt" gives mode 0644 and the name "my file.txt"; blanks inside the name stay.
// The name may be empty, the mode may not.
std::optional<UuBegin> parse_uu_begin(std::string_view line) {
  constexpr std::string_view kWord = "begin";
  if (line.substr(0, kWord.size()) != kWord) return std::nullopt;
  size_t pos = kWord.size();
  if (pos >= line.size() || !is_blank(line[pos])) return std::nullopt;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  UuBegin begin;
  const size_t digits = pos;
  for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++pos) {
    // Keeping twelve bits at each step prevents overflow on a long run of digits: "100644" gives
    // 0644.
    begin.mode = (begin.mode << 3 | static_cast<unsigned>(line[pos] - '0')) & 07777;
  }
  // Rejects a missing mode and one with other characters in it: "begin 689 x" stops at the 8.
  if (pos == digits || (pos < line.size() && !is_blank(line[pos]))) return std::nullopt;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  size_t end = line.size();
  while (end > pos && (is_blank(line[end - 1]) || line[end - 1] == '\r')) --end;
  begin.name = std::string(line.substr(pos, end - pos));
  return begin;
}

std::string uu_default_name(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u != 127) out += c;
  }
  // When the name is all dashes the search returns npos, and min() turns that into the whole
  // length, leaving an empty name.
  out.erase(0, std::min(out.find_first_not_of('-'), out.size()));
  // This test follows the removal of dashes, since "-.." only becomes ".." there.
  if (out == "." || out == "..") out.clear();
  if (out.size() > kUuNameMax) out.resize(kUuNameMax);
  return out;
}

// Drops the set-id and sticky bits and, for others, write and execute: 0755 becomes 0754 and 04777
// becomes 0774.
unsigned uu_file_mode(unsigned mode) { return mode & 0774; }

// The first character holds the byte count, and each four after it hold three bytes. "#0V%T" has
// count 3 and the values 16, 54, 5, 52, which make "Cat". A count of 0 or an empty line sets
// `ends`.
std::string uu_decode_line(std::string_view line, bool& ends) {
  ends = line.empty() || sixbits(line[0]) == 0;
  if (ends) return "";
  const size_t count = sixbits(line[0]);
  std::string out;
  for (size_t pos = 1; out.size() < count; pos += 4) {
    unsigned v[4];
    // Characters missing at the end count as 0, so a line that lost its trailing blanks still
    // decodes to its full count.
    for (size_t j = 0; j < 4; ++j) v[j] = pos + j < line.size() ? sixbits(line[pos + j]) : 0;
    const unsigned char bytes[3] = {static_cast<unsigned char>(v[0] << 2 | v[1] >> 4),
                                    static_cast<unsigned char>((v[1] & 15) << 4 | v[2] >> 2),
                                    static_cast<unsigned char>((v[2] & 3) << 6 | v[3])};
    for (unsigned char b : bytes) {
      // The last group may hold more bytes than the count asks for; the surplus is padding.
      if (out.size() < count) out += static_cast<char>(b);
    }
  }
  return out;
}

std::optional<UuFile> find_uu_file(const TextLine* text) {
  std::optional<UuFile> file;
  for_each_paragraph_line(text, [&](std::string_view line) {
    if (!file) {
      // Lines before the header are skipped, and the header itself adds no data.
      if (auto begin = parse_uu_begin(line)) file = UuFile{std::move(*begin), {}};
      return true;
    }
    // Tested before decoding, because 'e' would otherwise pass as a count of 5. Text that stops
    // without an end line still yields the data gathered so far.
    if (line.substr(0, 3) == "end") return false;
    bool ends = false;
    file->data += uu_decode_line(line, ends);
    return !ends;
  });
  return file;
}

UuWrite write_uu_file(const std::string& path, std::string_view data, unsigned mode, bool replace) {
  return replace ? replace_existing(path, data, mode) : create_new(path, data, mode);
}

void uudecode_msg() {
  if (message) uudecode_text(message->text);
}

void uudecode_text(const TextLine* text) {
  if (text == nullptr) return;
  const std::optional<UuFile> file = find_uu_file(text);
  if (!file) return;
  std::string name = uu_default_name(file->begin.name);
  // The box starts with the proposed name and leaves the user's entry in `name`; an empty one
  // cancels.
  if (!GetString("Uudecode", "Enter filename", name, 64) || name.empty()) return;
  struct stat st {};
  // lstat() does not follow links, so a link counts as existing even if its target is gone, which
  // agrees with O_EXCL.
  const bool exists = ::lstat(name.c_str(), &st) == 0;
  if (exists && ChoiceBox(" Uudecode ", "File exists. Overwrite?", "Yes", "No") != ID_B_ONE) return;
  // Replacing is allowed only if the file was seen and the user said yes. One that appears after
  // the check is reported as `exists` instead.
  switch (write_uu_file(name, file->data, file->begin.mode, exists)) {
    case UuWrite::written:
      return;
    case UuWrite::exists:  // made by someone else since the question
      ChoiceBox(" Uudecode ", "File exists: nothing written", "  Ok  ");
      return;
    case UuWrite::cannot_create:
    case UuWrite::write_failed:
      warn_not_written();
      return;
  }
}

}  // namespace tumek
