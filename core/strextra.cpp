// String helpers. Case folding goes through the C library's tables, as the
// stored mail is 8-bit text in the user's locale.
#include "core/strextra.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tumek {

namespace {

// std::tolower needs a value that fits unsigned char (or EOF), and a plain char above 7F hex may
// be negative, hence the inner cast. The unsigned result ranks 8-bit characters above ASCII.
unsigned char lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Letters count on up to 35 and anything else gives 99, so one "< base" test turns away both stray
// characters and digits too big for the base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

int32_t parse_in_base(std::string_view text, size_t* used, bool prefixes) {
  size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int base = 10;
  size_t digits_start = pos;
  if (prefixes && pos < text.size() && text[pos] == '0') {
    // "0x" is a prefix only with a hex digit after it. Otherwise the 0 is read as an octal digit,
    // so "0x" gives 0 with one character used.
    if (pos + 2 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        digit_value(text[pos + 2]) < 16) {
      base = 16;
      pos += 2;
      digits_start = pos;
    } else {
      base = 8;
    }
  }
  int64_t value = 0;
  while (pos < text.size() && digit_value(text[pos]) < base) {
    value = value * base + digit_value(text[pos]);
    // Holding the value at 2^31 keeps the next multiplication inside 64 bits while the remaining
    // digits are still consumed. The limit is one above INT32_MAX so that a negative number can
    // reach INT32_MIN.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    ++pos;
  }
  // With no digit found, the whitespace and sign already passed are not reported as used either.
  if (pos == digits_start) {
    if (used) *used = 0;
    return 0;
  }
  if (used) *used = pos;
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

}  // namespace

// A text reads as 0 past its end, so "ab" against "abc" gives -'c'. A 0 on both sides ends the
// loop, so nothing after a NUL byte shared at the same place is compared.
int stricmp(std::string_view a, std::string_view b) {
  for (size_t i = 0;; ++i) {
    int ca = i < a.size() ? lower(a[i]) : 0;
    int cb = i < b.size() ? lower(b[i]) : 0;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int strncmpi(std::string_view a, std::string_view b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = i < a.size() ? lower(a[i]) : 0;
    int cb = i < b.size() ? lower(b[i]) : 0;
    if (ca != cb) return ca > cb ? 1 : -1;
    if (ca == 0) return 0;
  }
  return 0;
}

std::optional<size_t> stristr(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return std::nullopt;
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (strncmpi(text.substr(i), pattern, pattern.size()) == 0) return i;
  }
  return std::nullopt;
}

std::string& strlwr(std::string& text) {
  for (char& c : text) c = static_cast<char>(lower(c));
  return text;
}

std::string& strupr(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  return strlwr(out);
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  return strupr(out);
}

std::string& strdel(std::string& text, size_t position) {
  if (position >= 1 && position <= text.size()) text.erase(position - 1, 1);
  return text;
}

std::string_view striplwhite(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return text.substr(pos);
}

std::string_view striptwhite(std::string_view text) {
  size_t len = text.size();
  while (len > 1 && is_space(text[len - 1])) --len;
  return text.substr(0, len);
}

std::string& striptwhite(std::string& text) {
  // The explicit string_view picks the view overload, which does the work; passing `text` itself
  // would call this function again without end.
  text.resize(striptwhite(std::string_view(text)).size());
  return text;
}

std::optional<std::string>& striptwhite(std::optional<std::string>& text) {
  if (text) striptwhite(*text);
  return text;
}

std::string& kill_trail_slash(std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool toksep(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }

std::vector<std::string> parse_tokens(std::string_view text, size_t max) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Only a token cut off by a separator is followed by a (possibly empty)
  // one; an empty text and a closing quote at the end give no empty token.
  bool after_separator = false;
  while (tokens.size() < max) {
    while (pos < text.size() && toksep(text[pos])) ++pos;
    if (pos >= text.size() && !after_separator) break;
    // Tested only where a token would start, so "a;b" stays whole. After a separator it ends the
    // text without adding an empty token.
    if (pos < text.size() && text[pos] == ';') break;
    after_separator = false;
    if (pos < text.size() && text[pos] == '"') {
      size_t start = pos + 1;
      size_t close = text.find('"', start);
      if (close == std::string_view::npos) {
        tokens.emplace_back(text.substr(start));
        break;
      }
      tokens.emplace_back(text.substr(start, close - start));
      // No separator is needed after the closing quote: text right behind it starts the next
      // token.
      pos = close + 1;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && !toksep(text[end])) ++end;
    tokens.emplace_back(text.substr(pos, end - pos));
    if (end >= text.size()) break;
    // Steps over one separator. If that was the last character, as in "a ", the next round begins
    // at the end with after_separator set and adds the empty token.
    pos = end + 1;
    after_separator = true;
  }
  return tokens;
}

int32_t parse_number(std::string_view text, size_t* used) { return parse_in_base(text, used, true); }
// Here a leading 0 is an ordinary digit: "010" is 10, and "0x10" gives 0 with one character used.
int32_t parse_decimal(std::string_view text, size_t* used) { return parse_in_base(text, used, false); }

}  // namespace tumek
