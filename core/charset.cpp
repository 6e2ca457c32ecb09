// Character sets through iconv. Descriptors are opened once per pair of
// sets and kept: a message is decoded line by line.
#include "core/charset.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "core/utf8.h"

namespace tumek {
namespace {

struct KnownSet {
  const char* name;   // ours, and what the CHRS line says
  const char* iconv;  // the C library's name
  int level;          // the CHRS level: 1 seven-bit, 2 eight-bit, 4 UTF-8
  const char* aliases[7];  // upper case, without '-', '_', '.' or blanks
};

const KnownSet kSets[] = {
    {"CP437", "CP437", 2, {"CP437", "IBM437", "437", "IBMPC", "PC8"}},
    {"CP850", "CP850", 2, {"CP850", "IBM850", "850"}},
    {"CP852", "CP852", 2, {"CP852", "IBM852", "852"}},
    {"CP866", "CP866", 2, {"CP866", "IBM866", "866", "+7FIDO", "+7", "ALT"}},
    {"CP1250", "CP1250", 2, {"CP1250", "WINDOWS1250", "1250"}},
    {"CP1251", "CP1251", 2, {"CP1251", "WINDOWS1251", "1251"}},
    {"CP1252", "CP1252", 2, {"CP1252", "WINDOWS1252", "1252"}},
    {"KOI8-R", "KOI8-R", 2, {"KOI8R", "KOI8"}},
    {"KOI8-U", "KOI8-U", 2, {"KOI8U"}},
    {"LATIN-1", "ISO-8859-1", 2, {"LATIN1", "ISO88591", "88591", "L1", "ISOLATIN1"}},
    {"ISO-8859-2", "ISO-8859-2", 2, {"ISO88592", "LATIN2", "88592", "L2"}},
    {"ISO-8859-5", "ISO-8859-5", 2, {"ISO88595", "88595", "CYRILLIC"}},
    {"ISO-8859-15", "ISO-8859-15", 2, {"ISO885915", "885915", "LATIN9", "L9"}},
    {"UTF-8", "UTF-8", 4, {"UTF8"}},
    {"ASCII", "ASCII", 1, {"ASCII", "USASCII"}},
};

std::string Folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
    out += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Every name and alias of the known sets, folded once, with its set.
const std::map<std::string, const KnownSet*, std::less<>>& SetsByFoldedName() {
  static const auto by_name = [] {
    std::map<std::string, const KnownSet*, std::less<>> names;
    // The first set to claim a name keeps it.
    for (const KnownSet& set : kSets) {
      names.emplace(Folded(set.name), &set);
      for (const char* alias : set.aliases)
        if (alias) names.emplace(alias, &set);
    }
    return names;
  }();
  return by_name;
}

const KnownSet* Find(std::string_view name) {
  // The program's own names, as every decoded message carries them.
  for (const KnownSet& set : kSets)
    if (name == set.name) return &set;
  const auto& names = SetsByFoldedName();
  auto it = names.find(Folded(name));
  return it == names.end() ? nullptr : it->second;
}

// The descriptors opened so far, closed at exit.
struct OpenConverters {
  std::map<std::pair<std::string, std::string>, iconv_t> by_pair;
  ~OpenConverters() {
    for (auto& [pair, cd] : by_pair)
      if (cd != iconv_t(-1)) iconv_close(cd);
  }
};

// One descriptor per direction and pair, reset before each use.
iconv_t Converter(const std::string& to, const std::string& from) {
  static OpenConverters open;
  auto key = std::make_pair(to, from);
  auto it = open.by_pair.find(key);
  if (it == open.by_pair.end()) it = open.by_pair.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
  iconv_t cd = it->second;
  if (cd != iconv_t(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

const char* IconvName(std::string_view charset) {
  const KnownSet* set = Find(charset);
  return set ? set->iconv : "CP437";
}

bool IsUtf8(std::string_view charset) { return std::string_view(IconvName(charset)) == "UTF-8"; }

void AppendReplacement(std::string& out) { AppendUtf8(out, kReplacementChar); }

// Valid UTF-8 as it is; every byte that is not part of it as U+FFFD.
std::string CleanUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0, valid_from = 0;
  while (pos < bytes.size()) {
    pos += AsciiPrefix(bytes.substr(pos));
    if (pos == bytes.size()) break;
    const size_t at = pos;
    NextChar(bytes, &pos);
    if (pos == at + 1) {  // a byte from 0x80 on read alone is no UTF-8
      out.append(bytes.substr(valid_from, at - valid_from));
      AppendReplacement(out);
      valid_from = pos;
    }
  }
  out.append(bytes.substr(valid_from));
  return out;
}

// Runs one conversion; `on_bad` is called with the input position of a
// sequence the conversion cannot take and returns false to give up.
template <typename OnBad>
bool Convert(iconv_t cd, std::string_view in, std::string& out, OnBad on_bad) {
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  std::string buf(std::max<size_t>(64, in.size() * 4), '\0');
  while (inleft > 0) {
    char* outp = buf.data();
    size_t outleft = buf.size();
    size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf.data(), buf.size() - outleft);
    if (r != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    if (!on_bad(size_t(inp - in.data()))) return false;
    // Step over the byte and start the next character afresh.
    ++inp;
    --inleft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// How each byte of an eight-bit set reads, asked of iconv once per set:
// decoding a line is then a lookup per byte instead of a conversion.
class ByteTable {
 public:
  // Empty when iconv lacks the set or does not take it one byte for one
  // character (then the text goes through iconv itself).
  static const ByteTable* For(const KnownSet& set);

  // `bytes` in UTF-8, as iconv gives them with every byte it refuses
  // replaced by U+FFFD.
  std::string Decode(std::string_view bytes) const;

  // The character `byte` stands for, or nothing where iconv refuses it.
  std::optional<char32_t> CharOf(uint8_t byte) const;

 private:
  struct Entry {
    uint8_t size = 0;
    char utf8[4] = {};
    bool defined = false;
  };
  bool Build(const char* iconv_name);

  Entry entries_[256];
  bool ascii_as_is_ = true;  // every ASCII byte stands for itself
};

bool ByteTable::Build(const char* iconv_name) {
  iconv_t cd = Converter("UTF-8", iconv_name);
  if (cd == iconv_t(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    const char in[1] = {char(b)};
    std::string out;
    bool refused = false, cut_short = false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Convert(cd, std::string_view(in, 1), out, [&](size_t) {
      (errno == EILSEQ ? refused : cut_short) = true;
      return false;
    });
    if (cut_short) return false;  // the first byte of a longer character
    if (refused) {
      out.clear();
      AppendReplacement(out);
    } else if (out.empty() || out.size() > 4) {
      return false;  // a byte that is no whole character by itself
    } else {
      size_t pos = 0;
      NextChar(out, &pos);
      if (pos != out.size() || !IsValidUtf8(out)) return false;
    }
    Entry& e = entries_[b];
    e.defined = !refused;
    e.size = uint8_t(out.size());
    std::copy(out.begin(), out.end(), e.utf8);
    if (b < 0x80 && (out.size() != 1 || out[0] != char(b))) ascii_as_is_ = false;
  }
  return true;
}

const ByteTable* ByteTable::For(const KnownSet& set) {
  static std::map<const KnownSet*, std::unique_ptr<ByteTable>> built;
  auto it = built.find(&set);
  if (it == built.end()) {
    auto table = std::make_unique<ByteTable>();
    if (set.level == 4 || !table->Build(set.iconv)) table.reset();
    it = built.emplace(&set, std::move(table)).first;
  }
  return it->second.get();
}

std::string ByteTable::Decode(std::string_view bytes) const {
  size_t size = 0;
  for (char b : bytes) size += entries_[static_cast<unsigned char>(b)].size;
  // Every character is stored with four bytes at once, whatever its size:
  // one store each, with room for the last one's spare bytes.
  std::string out(size + 3, '\0');
  char* to = out.data();
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (ascii_as_is_ && bytes.size() - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      if (!(word & 0x8080808080808080u)) {
        std::memcpy(to, &word, 8);
        to += 8, pos += 8;
        continue;
      }
    }
    const Entry& e = entries_[static_cast<unsigned char>(bytes[pos++])];
    std::memcpy(to, e.utf8, 4);
    to += e.size;
  }
  out.resize(size);
  return out;
}

std::optional<char32_t> ByteTable::CharOf(uint8_t byte) const {
  const Entry& e = entries_[byte];
  if (!e.defined) return std::nullopt;
  size_t pos = 0;
  return NextChar(std::string_view(e.utf8, e.size), &pos);
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::optional<std::string> KnownCharset(std::string_view name) {
  const KnownSet* set = Find(name);
  if (!set) return std::nullopt;
  return std::string(set->name);
}

bool NamesCharset(std::string_view line) {
  if (line.empty() || line[0] != '\x01') return false;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string keyword = Folded(line.substr(1, colon - 1));
  return keyword == "CHRS" || keyword == "CHARSET" || keyword == "CODEPAGE";
}

std::optional<std::string> ControlLineCharset(std::string_view line) {
  if (!NamesCharset(line)) return std::nullopt;
  std::string_view value = line.substr(line.find(':') + 1);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  size_t end = 0;
  while (end < value.size() && !blank(value[end])) ++end;
  return KnownCharset(value.substr(0, end));
}

bool DropsSoftReturns(std::string_view charset) {
  constexpr uint8_t kSoftReturn = 0x8D;
  const KnownSet* set = Find(charset);
  if (!set) set = Find(kDefaultCharset);  // its text is read as the default set's
  // The soft return comes from the editors of the default set's mail: there
  // it is dropped, though the set reads the byte as a letter.
  if (set->name == kDefaultCharset) return true;
  // A set of more than one byte a character (UTF-8): the byte may be part
  // of one.
  const ByteTable* table = ByteTable::For(*set);
  if (!table) return false;
  const std::optional<char32_t> c = table->CharOf(kSoftReturn);
  return !c || IsControl(*c);
}

std::string ChrsValue(std::string_view charset) {
  const KnownSet* set = Find(charset);
  if (!set) set = Find(kDefaultCharset);
  return std::string(set->name) + " " + std::to_string(set->level);
}

std::string DecodeText(std::string_view bytes, std::string_view charset) {
  if (AsciiPrefix(bytes) == bytes.size()) return std::string(bytes);
  const KnownSet* set = Find(charset);
  if (!set) set = Find(kDefaultCharset);
  if (set->level == 4) return CleanUtf8(bytes);
  if (const ByteTable* table = ByteTable::For(*set)) return table->Decode(bytes);
  iconv_t cd = Converter("UTF-8", set->iconv);
  if (cd == iconv_t(-1)) return CleanUtf8(bytes);
  std::string out;
  Convert(cd, bytes, out, [&](size_t) {
    AppendReplacement(out);
    return true;
  });
  return out;
}

Encoded EncodeText(std::string_view utf8, std::string_view charset) {
  Encoded result;
  const bool ascii = AsciiPrefix(utf8) == utf8.size();
  if (ascii || (IsUtf8(charset) && IsValidUtf8(utf8))) {
    result.ok = true;
    result.bytes = std::string(utf8);
    return result;
  }
  if (IsUtf8(charset)) {
    size_t bad = 0;
    while (bad < utf8.size()) {
      const size_t at = bad;
      NextChar(utf8, &bad);
      if (bad == at + 1 && static_cast<unsigned char>(utf8[at]) >= 0x80) {
        result.missing = std::string(utf8.substr(at, 1));
        break;
      }
    }
    return result;
  }
  iconv_t cd = Converter(IconvName(charset), "UTF-8");
  if (cd == iconv_t(-1)) return result;
  result.ok = Convert(cd, utf8, result.bytes, [&](size_t at) {
    size_t end = at;
    NextChar(utf8, &end);
    result.missing = std::string(utf8.substr(at, end - at));
    return false;
  });
  if (!result.ok) result.bytes.clear();
  return result;
}

char32_t CodesetByteChar(uint8_t byte, std::string_view codeset) {
  iconv_t cd = Converter("UTF-8", std::string(codeset));
  if (cd == iconv_t(-1)) return 0;
  std::string out;
  const char in[1] = {char(byte)};
  if (!Convert(cd, std::string_view(in, 1), out, [](size_t) { return false; }) || out.empty()) return 0;
  size_t pos = 0;
  return NextChar(out, &pos);
}

std::string NearestInCodeset(std::string_view utf8_char, std::string_view codeset) {
  static std::map<std::pair<std::string, std::string>, std::string> known;
  auto key = std::make_pair(std::string(codeset), std::string(utf8_char));
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  std::string out;
  iconv_t cd = Converter(std::string(codeset) + "//TRANSLIT", "UTF-8");
  if (cd == iconv_t(-1) || !Convert(cd, utf8_char, out, [](size_t) { return false; }) || out.empty()) out = "?";
  known.emplace(std::move(key), out);
  return out;
}

}  // namespace tumek
