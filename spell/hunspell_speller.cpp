// The Speller over Hunspell. Hunspell takes and gives words in its
// dictionary's encoding (the SET line of the .aff file); the program's text
// is UTF-8, so words are converted here and nowhere else.
#include <hunspell.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>

#include "spell/speller.h"

namespace tumek {

namespace {

// One direction of conversion; converts whole words or gives nothing.
class Conversion {
 public:
  Conversion(const std::string& to, const std::string& from) : identity_(to == from) {
    if (!identity_) cd_ = iconv_open(to.c_str(), from.c_str());
  }
  ~Conversion() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  bool usable() const { return identity_ || cd_ != iconv_t(-1); }

  // False when a character has no place in the target encoding.
  bool Convert(std::string_view in, std::string& out) const {
    out.clear();
    if (!usable()) return false;
    if (identity_) {
      out.assign(in);
      return true;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(in.data());
    size_t inleft = in.size();
    char buf[256];
    while (inleft > 0) {
      char* outp = buf;
      size_t outleft = sizeof buf;
      const size_t r = iconv(cd_, &inp, &inleft, &outp, &outleft);
      out.append(buf, size_t(outp - buf));
      if (r == size_t(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  bool identity_;
  iconv_t cd_ = iconv_t(-1);
};

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Hunspell's encoding names as iconv takes them ("ISO8859-1" is the name in
// many .aff files; iconv knows it as ISO-8859-1 too, "microsoft-cp1251" not).
std::string iconv_name(std::string name) {
  if (name.empty()) return "ISO-8859-1";
  if (name == "microsoft-cp1251") return "CP1251";
  return name;
}

class HunspellSpeller final : public Speller {
 public:
  HunspellSpeller(Hunhandle* handle, const std::string& encoding)
      : handle_(handle), to_dict_(encoding, "UTF-8"), from_dict_("UTF-8", encoding) {}
  ~HunspellSpeller() override { Hunspell_destroy(handle_); }
  HunspellSpeller(const HunspellSpeller&) = delete;
  HunspellSpeller& operator=(const HunspellSpeller&) = delete;

  bool usable() const { return to_dict_.usable() && from_dict_.usable(); }

  bool Known(std::string_view word) override {
    std::string bytes;
    // A word the dictionary's encoding cannot hold is in none of its words.
    if (!to_dictionary(word, bytes)) return false;
    return Hunspell_spell(handle_, bytes.c_str()) != 0;
  }

  std::vector<std::string> Suggest(std::string_view word) override {
    std::vector<std::string> out;
    std::string bytes;
    if (!to_dictionary(word, bytes)) return out;
    char** list = nullptr;
    const int n = Hunspell_suggest(handle_, &list, bytes.c_str());
    std::string text;
    for (int i = 0; i < n; ++i)
      if (from_dict_.Convert(list[i], text)) out.push_back(text);
    if (list != nullptr) Hunspell_free_list(handle_, &list, n);
    return out;
  }

  void Accept(std::string_view word) override {
    std::string bytes;
    if (to_dictionary(word, bytes)) Hunspell_add(handle_, bytes.c_str());
  }

 private:
  // The typographic apostrophe is written as the plain one in dictionaries.
  bool to_dictionary(std::string_view word, std::string& bytes) const {
    std::string plain(word);
    for (size_t at = plain.find("\u2019"); at != std::string::npos; at = plain.find("\u2019", at))
      plain.replace(at, 3, "'");
    return !plain.empty() && plain.find('\0') == std::string::npos && to_dict_.Convert(plain, bytes);
  }

  Hunhandle* handle_;
  Conversion to_dict_, from_dict_;
};

}  // namespace

std::unique_ptr<Speller> OpenHunspell(const std::string& base) {
  const std::string aff = base + ".aff", dic = base + ".dic";
  // Hunspell reads missing files as empty dictionaries; that would accept
  // nothing and look like a working one.
  if (!is_file(aff) || !is_file(dic)) return nullptr;
  Hunhandle* handle = Hunspell_create(aff.c_str(), dic.c_str());
  if (handle == nullptr) return nullptr;
  const char* encoding = Hunspell_get_dic_encoding(handle);
  auto speller = std::make_unique<HunspellSpeller>(handle, iconv_name(encoding ? encoding : ""));
  // An encoding iconv does not know: no word could be checked rightly.
  if (!speller->usable()) return nullptr;
  return speller;
}

}  // namespace tumek
