// Case-insensitive comparisons, trimming, the configuration tokenizer and
// number reading shared by every layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// Difference of the first differing lower-cased characters, 0 when equal.
int stricmp(std::string_view a, std::string_view b);
// Compares at most n characters ignoring case: 0 equal, 1 a after b, -1 before.
int strncmpi(std::string_view a, std::string_view b, size_t n);
// First position of `pattern` in `text` ignoring case; an empty pattern is at 0.
std::optional<size_t> stristr(std::string_view text, std::string_view pattern);
// Fold in place; return the text.
std::string& strlwr(std::string& text);
std::string& strupr(std::string& text);
// Folded copies.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Removes the character at the 1-based position; 0 or past the end: unchanged.
std::string& strdel(std::string& text, size_t position);

// The text from its first non-whitespace character.
std::string_view striplwhite(std::string_view text);
// Removes trailing whitespace but never the first character.
std::string& striptwhite(std::string& text);
std::optional<std::string>& striptwhite(std::optional<std::string>& text);
std::string_view striptwhite(std::string_view text);
// Removes one trailing "/" or backslash.
std::string& kill_trail_slash(std::string& path);

// Token separators: tab, line feed, carriage return, blank, comma.
bool toksep(char c);
// Splits into at most `max` tokens: separators between tokens, a double
// quote keeps separators inside one token, ";" at a token start ends the
// text. A text ending in a separator gives a final empty token.
std::vector<std::string> parse_tokens(std::string_view text, size_t max);

// Number at the start of `text` with C base prefixes ("0x" hex, leading 0
// octal, else decimal), after optional whitespace and sign. Clamped to the
// 32-bit range; `used` receives the characters consumed (0 when none).
int32_t parse_number(std::string_view text, size_t* used = nullptr);
// The same, decimal only.
int32_t parse_decimal(std::string_view text, size_t* used = nullptr);

}  // namespace tumek
