// Case-insensitive matching of UTF-8 text, used by searching, by the scans
// for personal mail and by area groups.
//
// Case is folded character by character: ASCII, the Latin-1 and Latin
// Extended-A letters (and the Romanian ones of Extended-B), Greek and
// Cyrillic (with the Ukrainian, Belarusian and other national letters of the
// Cyrillic block) each meet their other case.
// A byte that is not part of valid UTF-8 matches only the same byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// The form of `ch` that case-insensitive comparisons use: its lower-case
// letter where it has one (final sigma and the Greek symbol forms fold to
// the plain letter); any other character is itself.
char32_t fold_case(char32_t ch);

// True when `a` and `b` hold the same characters ignoring case.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Byte position of the first occurrence of `pattern` in `text` ignoring
// case, or absent; an empty pattern is found at 0.
std::optional<size_t> bmg_find(std::string_view text, std::string_view pattern);

// A pattern prepared once for many texts: what bmg_find does on every call
// (its characters folded, the forms of its first one listed) is done here
// when the pattern is set.
class BmgPattern {
 public:
  BmgPattern() = default;
  explicit BmgPattern(std::string_view pattern);
  // As bmg_find(text, pattern).
  std::optional<size_t> find(std::string_view text) const;
  // True when the pattern is plain ASCII.
  bool ascii() const { return ascii_; }
  // Its length in characters (in bytes too when it is ASCII).
  size_t length() const { return keys_.size(); }

 private:
  std::vector<char32_t> keys_;
  std::vector<std::string> firsts_;  // the stored forms of the first character
  bool ascii_ = true;
};

// The searches keep one pattern, prepared once: bmg_setsearch replaces it
// and bmg_search looks for it in `text`.
void bmg_setsearch(std::string_view pattern);
std::optional<size_t> bmg_search(std::string_view text);
// True when the stored pattern is plain ASCII. Such a pattern matches only
// ASCII letters, so it finds the same in a field of 8-bit text whichever
// set that is decoded in (all the sets read here hold ASCII as it is).
bool bmg_search_is_ascii();

}  // namespace tumek
