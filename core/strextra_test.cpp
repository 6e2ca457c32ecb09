/*
 * Checks the string helpers together with the wildcard matcher, the substring search and the text
 * normaliser, mostly by running tables of inputs and expected results through one loop. The number
 * table also checks how many characters were consumed, since callers can continue from there. The
 * normaliser takes its modes from global variables, so its test sets them for each row and clears
 * them at the end.
 */
#include "core/strextra.h"

#include <gtest/gtest.h>

#include "core/bmg.h"
#include "core/normalc.h"
#include "core/patmat.h"

namespace tumek {
namespace {

using Tokens = std::vector<std::string>;

TEST(ParseTokens, Table) {
  struct Case {
    const char* text;
    size_t max;
    Tokens want;
  } cases[] = {
      {"a, b ;c", 3, {"a", "b"}},                  // ";" at a token start ends the text
      {"\"a b", 5, {"a b"}},                       // unterminated quote runs to the end
      {"\"John Doe\" lastread 7", 3, {"John Doe", "lastread", "7"}},
      {"\"John Doe\"", 3, {"John Doe"}},           // no empty token after a closing quote
      {"a ", 3, {"a", ""}},                        // trailing separator: final empty token
      {"a,,b", 5, {"a", "b"}},                     // runs of separators are one gap
      {"a;b c", 3, {"a;b", "c"}},                  // ";" inside a token is kept
      {"a b c d", 2, {"a", "b"}},                  // at most max tokens
      {"", 3, {}},
      {"\t  ", 3, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tokens(c.text, c.max), c.want) << '"' << c.text << '"';
}

TEST(CaseInsensitive, CompareAndFind) {
  EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(stricmp("abc", "abd"), 0);
  EXPECT_EQ(stricmp("ab", "abc"), -'c');  // a ends first: negated next char of b
  EXPECT_GT(stricmp("abc", "ab"), 0);
  // The limit of 4 stops the comparison before "_" meets "x", which would differ.
  EXPECT_EQ(strncmpi("NEXT_area", "nextx", 4), 0);
  EXPECT_EQ(strncmpi("abc", "ABD", 3), -1);
  EXPECT_EQ(strncmpi("b", "A", 5), 1);
  EXPECT_EQ(strncmpi("ab", "AB", 10), 0);  // both end earlier
  EXPECT_EQ(stristr("The Echo area", "ECHO"), 4u);
  EXPECT_EQ(stristr("ab", "abc"), std::nullopt);
  EXPECT_EQ(stristr("abc", ""), 0u);
  EXPECT_EQ(bmg_find("fidonet ECHO mail", "echo"), 8u);
  EXPECT_EQ(bmg_find("ec", "echo"), std::nullopt);
  // The match overlaps a false start: the search has to get past two extra "e" characters to find
  // "echo" at 2.
  EXPECT_EQ(bmg_find("eeecho", "ECHO"), 2u);
  EXPECT_EQ(bmg_find("netmail", "echo"), std::nullopt);
}

TEST(Trimming, Table) {
  std::string s = "word  ";
  EXPECT_EQ(striptwhite(s), "word");
  s = "   ";
  EXPECT_EQ(striptwhite(s), " ");  // the first character stays
  s = "";
  EXPECT_EQ(striptwhite(s), "");
  EXPECT_EQ(striplwhite(" \t x y"), "x y");
  std::string p = "/var/mail/";
  EXPECT_EQ(kill_trail_slash(p), "/var/mail");
  p = "c:\\mail\\";
  EXPECT_EQ(kill_trail_slash(p), "c:\\mail");
  p = "";
  EXPECT_EQ(kill_trail_slash(p), "");
  std::string d = "abc";
  EXPECT_EQ(strdel(d, 2), "ac");
  // `d` is already down to two characters here, so position 4 is past the end and must change
  // nothing, as must 0 below.
  EXPECT_EQ(strdel(d, 4), "ac");
  EXPECT_EQ(strdel(d, 0), "ac");
}

TEST(ParseNumber, BasePrefixesAndRange) {
  struct Case {
    const char* text;
    int32_t value;
    size_t used;
  } cases[] = {
      {"0x2d00 null", 0x2d00, 6}, {"010", 8, 3}, {"27 next", 27, 2}, {"-5", -5, 2},
      {"0x", 0, 1},  // "0" then a stray x
      {"99999999999", INT32_MAX, 11}, {"-99999999999", INT32_MIN, 12}, {"abc", 0, 0}, {"09", 0, 1},
  };
  for (const auto& c : cases) {
    // Starts at a value no row expects, so the rows wanting 0 prove that the function writes
    // `used` even when it finds no number.
    size_t used = 99;
    EXPECT_EQ(parse_number(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  EXPECT_EQ(parse_decimal("010"), 10);
}

// "a.msg.msg" needs backtracking: pairing "*" with the first "." leaves ".msg" over, so the
// matcher must go on to the second one. In "**b" the first star takes the second as a literal,
// which "a*b" has and "ab" lacks.
TEST(Patmat, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    int want;
  } cases[] = {
      {"00000123.msg", "*.msg", 1}, {"00000123.MSG", "*.msg", 0}, {"ab", "a?", 1},  {"a", "a?", 0},
      {"", "", 1},                  {"a", "", 0},                 {"", "*", 1},     {"", "*x", 0},
      {"abc", "*", 1},              {"a*b", "**b", 1},            {"ab", "**b", 0}, {"xaby", "*a?y", 1},
      {"1.msg.bak", "*.msg", 0},    {"a.msg.msg", "*.msg", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(patmat(c.text, c.pattern), c.want) << c.text << " ~ " << c.pattern;
}

// The literals are split after \x8D because a hex escape takes in every hex digit that follows,
// and the "f" of "ft" is one. In the ROT47 row "H" (72) becomes "w" (119), while "~" (126) wraps
// down to "O" (79).
TEST(Normalize, LineEndsSoftReturnsAndRotation) {
  struct Case {
    int strip_soft;
    int rot;
    std::string in;
    std::string want;
  } cases[] = {
      {0, 0, "a\r\nb\r\n", "a\nb\n"},
      {0, 0, "a\nb\rc", "ab\nc"},
      {1, 0, "so\x8D" "ft\r", "soft\n"},
      {0, 0, "so\x8D" "ft", "so\x8D" "ft"},
      {0, 1, "Hello, World!\r", "Uryyb, Jbeyq!\n"},
      {0, 2, "Hi ~!\r", "w: O" "P\n"},
  };
  for (const auto& c : cases) {
    stripSoft = c.strip_soft;
    rot13 = c.rot;
    std::string text = c.in;
    normalize(text);
    EXPECT_EQ(text, c.want);
  }
  // The last row leaves rot13 at 2, which would rotate the text of later tests in the same
  // process.
  stripSoft = 0;
  rot13 = 0;
}

}  // namespace
}  // namespace tumek
