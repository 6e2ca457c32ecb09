// Case-insensitive matcher. The case table is our own, by code point
// ranges, rather than the C library's towlower: the result must not depend
// on which locales a system has installed, and finding candidates quickly
// needs every form of a letter (the inverse of the fold), which the C
// library does not give. No letter beyond ASCII folds to an ASCII one (the
// long s is left alone), so an ASCII pattern matches ASCII letters only.
//
// A search looks for the forms of the pattern's first character with
// memchr on each form's last byte (for ASCII the byte itself, for a
// two-byte letter its continuation byte, which is far rarer in text of
// that script than the shared lead byte), and compares the whole pattern
// character by character at each candidate.
#include "core/bmg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace tumek {

namespace {

// A range of characters that fold: by a fixed offset, or in pairs of an
// upper-case letter followed by its lower-case one.
struct FoldRange {
  char32_t first, last;
  bool pairs;
  int32_t offset;  // for !pairs
};

constexpr FoldRange kFolds[] = {
    {0x0041, 0x005A, false, 0x20},           // A-Z
    {0x00B5, 0x00B5, false, 0x03BC - 0x00B5},  // micro sign: mu
    {0x00C0, 0x00D6, false, 0x20},           // Latin-1 letters
    {0x00D8, 0x00DE, false, 0x20},
    {0x0100, 0x012F, true, 0},               // Latin Extended-A
    {0x0132, 0x0137, true, 0},
    {0x0139, 0x0148, true, 0},
    {0x014A, 0x0177, true, 0},
    {0x0178, 0x0178, false, 0x00FF - 0x0178},  // Y diaeresis
    {0x0179, 0x017E, true, 0},
    {0x0200, 0x021F, true, 0},               // Latin Extended-B: Romanian S and T comma
    {0x0222, 0x0233, true, 0},
    {0x0370, 0x0373, true, 0},               // Greek
    {0x0376, 0x0377, true, 0},
    {0x037F, 0x037F, false, 0x03F3 - 0x037F},
    {0x0386, 0x0386, false, 0x26},           // with tonos
    {0x0388, 0x038A, false, 0x25},
    {0x038C, 0x038C, false, 0x40},
    {0x038E, 0x038F, false, 0x3F},
    {0x0391, 0x03A1, false, 0x20},
    {0x03A3, 0x03AB, false, 0x20},
    {0x03C2, 0x03C2, false, 1},              // final sigma
    {0x03CF, 0x03CF, false, 0x03D7 - 0x03CF},
    {0x03D0, 0x03D0, false, 0x03B2 - 0x03D0},  // symbol forms
    {0x03D1, 0x03D1, false, 0x03B8 - 0x03D1},
    {0x03D5, 0x03D5, false, 0x03C6 - 0x03D5},
    {0x03D6, 0x03D6, false, 0x03C0 - 0x03D6},
    {0x03D8, 0x03EF, true, 0},
    {0x03F0, 0x03F0, false, 0x03BA - 0x03F0},
    {0x03F1, 0x03F1, false, 0x03C1 - 0x03F1},
    {0x03F4, 0x03F4, false, 0x03B8 - 0x03F4},
    {0x03F5, 0x03F5, false, 0x03B5 - 0x03F5},
    {0x03F7, 0x03F7, false, 1},
    {0x03F9, 0x03F9, false, 0x03F2 - 0x03F9},
    {0x03FA, 0x03FA, false, 1},
    {0x03FD, 0x03FF, false, 0x037B - 0x03FD},
    {0x0400, 0x040F, false, 0x50},           // Cyrillic: Ё, Є, І, Ї, Ў and the rest
    {0x0410, 0x042F, false, 0x20},           // А-Я
    {0x0460, 0x0481, true, 0},
    {0x048A, 0x04BF, true, 0},               // Ґ among them
    {0x04C0, 0x04C0, false, 0x04CF - 0x04C0},
    {0x04C1, 0x04CE, true, 0},
    {0x04D0, 0x052F, true, 0},
};

// Keys of bytes that are not valid UTF-8: past every character, so that
// such a byte matches only itself.
constexpr char32_t kRawByte = 0x110000;

char32_t fold_in(const FoldRange& r, char32_t ch) {
  if (!r.pairs) return static_cast<char32_t>(static_cast<int32_t>(ch) + r.offset);
  return (ch - r.first) % 2 == 0 ? ch + 1 : ch;
}

// The key of the character at text[*pos], moving *pos past it.
char32_t next_key(std::string_view text, size_t* pos) {
  const auto b = static_cast<unsigned char>(text[*pos]);
  if (b < 0x80) {
    ++*pos;
    return b >= 'A' && b <= 'Z' ? b + 0x20 : b;
  }
  const size_t at = *pos;
  const char32_t ch = NextChar(text, pos);
  return *pos == at + 1 ? kRawByte + b : fold_case(ch);
}

std::vector<char32_t> keys_of(std::string_view text) {
  std::vector<char32_t> keys;
  for (size_t pos = 0; pos < text.size();) keys.push_back(next_key(text, &pos));
  return keys;
}

// Every character whose key is `key`, as it is stored: the bytes of each.
std::vector<std::string> forms_of(char32_t key) {
  std::vector<std::string> forms(1);
  if (key >= kRawByte) {
    forms[0] = std::string(1, static_cast<char>(key - kRawByte));
    return forms;
  }
  AppendUtf8(forms[0], key);
  for (const FoldRange& r : kFolds) {
    for (char32_t ch : {key - static_cast<char32_t>(r.offset), key - 1}) {
      if (ch < r.first || ch > r.last || ch == key || fold_in(r, ch) != key) continue;
      std::string form;
      AppendUtf8(form, ch);
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
    }
  }
  return forms;
}

bool matches_at(std::string_view text, size_t pos, const std::vector<char32_t>& keys) {
  for (const char32_t key : keys) {
    if (pos >= text.size() || next_key(text, &pos) != key) return false;
  }
  return true;
}

// A pattern that begins with a byte that is not UTF-8: every character
// start is tried, as the text is read from its beginning.
std::optional<size_t> find_walking(std::string_view text, const std::vector<char32_t>& keys) {
  for (size_t pos = 0; pos < text.size();) {
    if (matches_at(text, pos, keys)) return pos;
    next_key(text, &pos);
  }
  return std::nullopt;
}

}  // namespace

BmgPattern::BmgPattern(std::string_view pattern) : keys_(keys_of(pattern)), ascii_(IsAscii(pattern)) {
  if (!keys_.empty()) firsts_ = forms_of(keys_[0]);
}

std::optional<size_t> BmgPattern::find(std::string_view text) const {
  if (keys_.empty()) return 0;
  if (text.size() < keys_.size()) return std::nullopt;
  if (keys_[0] >= kRawByte) return find_walking(text, keys_);
  // One memchr stream per distinct last byte of the first character's
  // forms; the nearest hit is tried first. A form's first byte is never a
  // continuation byte, so each candidate begins a character.
  struct Stream {
    unsigned char last;
    const char* hit;
  };
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  Stream streams[8];
  size_t count = 0;
  for (const std::string& f : firsts_) {
    const auto last = static_cast<unsigned char>(f.back());
    const bool known = std::any_of(streams, streams + count, [&](const Stream& s) { return s.last == last; });
    if (!known && count < std::size(streams)) {
      streams[count++] = {last, static_cast<const char*>(std::memchr(begin, last, text.size()))};
    }
  }
  for (;;) {
    Stream* next = nullptr;
    for (size_t i = 0; i < count; ++i) {
      if (streams[i].hit != nullptr && (next == nullptr || streams[i].hit < next->hit)) next = &streams[i];
    }
    if (next == nullptr) return std::nullopt;
    const char* at = next->hit;
    const size_t ends = static_cast<size_t>(at - begin) + 1;
    for (const std::string& f : firsts_) {
      if (static_cast<unsigned char>(f.back()) != next->last || f.size() > ends) continue;
      const size_t start = ends - f.size();
      if (std::memcmp(begin + start, f.data(), f.size()) == 0 && matches_at(text, start, keys_)) return start;
    }
    next->hit = at + 1 == end ? nullptr : static_cast<const char*>(std::memchr(at + 1, next->last, end - at - 1));
  }
}

namespace {

BmgPattern search_pattern;

}  // namespace

char32_t fold_case(char32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch;
  if (ch > std::end(kFolds)[-1].last) return ch;
  const FoldRange* r = std::lower_bound(std::begin(kFolds), std::end(kFolds), ch,
                                        [](const FoldRange& range, char32_t c) { return range.last < c; });
  return r != std::end(kFolds) && ch >= r->first ? fold_in(*r, ch) : ch;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (next_key(a, &i) != next_key(b, &j)) return false;
  }
  return i == a.size() && j == b.size();
}

std::optional<size_t> bmg_find(std::string_view text, std::string_view pattern) {
  return BmgPattern(pattern).find(text);
}

void bmg_setsearch(std::string_view pattern) { search_pattern = BmgPattern(pattern); }

std::optional<size_t> bmg_search(std::string_view text) { return search_pattern.find(text); }

bool bmg_search_is_ascii() { return search_pattern.ascii(); }

}  // namespace tumek
