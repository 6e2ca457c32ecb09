// The searches' matcher, checked against a plain search over folded
// characters, and its case table against the C library's.
#include "core/bmg.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <random>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace tumek {
namespace {

// The text as folded characters with the byte each begins at; a byte that
// is not UTF-8 stays a byte, apart from every character.
struct Folded {
  std::vector<uint32_t> keys;
  std::vector<size_t> at;
};
Folded fold(const std::string& s) {
  Folded f;
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    const char32_t ch = NextChar(s, &pos);
    const bool raw = pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80;
    f.keys.push_back(raw ? 0x80000000u | static_cast<unsigned char>(s[start]) : fold_case(ch));
    f.at.push_back(start);
  }
  return f;
}

std::optional<size_t> naive(const std::string& text, const std::string& pattern) {
  const Folded t = fold(text), p = fold(pattern);
  if (p.keys.empty()) return 0;
  for (size_t i = 0; i + p.keys.size() <= t.keys.size(); ++i) {
    if (std::equal(p.keys.begin(), p.keys.end(), t.keys.begin() + static_cast<std::ptrdiff_t>(i))) return t.at[i];
  }
  return std::nullopt;
}

TEST(Matcher, FindsTheFirstOccurrenceIgnoringCase) {
  struct Case {
    std::string text, pattern;
    std::optional<size_t> at;
  } cases[] = {
      {"fidonet ECHO mail", "echo", 8},
      {"Ee eE ECHO", "echo", 6},          // candidates of both cases before the hit
      {"aAaAaAb", "AAB", 4},              // the hit overlaps failed candidates
      {"subject ends in Word", "word", 16},  // at the very end
      {"word", "WORD", 0},
      {"wor", "word", std::nullopt},      // longer than the text
      {"123-456", "-4", 3},               // no case to the first character
      {"\x8e\x84 umlauts", "\x84 U", 1},  // bytes that are not UTF-8 match only themselves
      {"\xD0\xBF", "\xBF", std::nullopt},  // ... and never the inside of a character
      {"netmail", "echo", std::nullopt},
      {"", "x", std::nullopt},
      {"anything", "", 0},
      // Cyrillic, with the Ukrainian letters, Latin-1 and Greek, either way
      // round; positions are in bytes.
      {"Тема: ПРИВЕТ", "привет", 10},
      {"привет, мир", "ПРИВЕТ", 0},
      {"ҐАНОК ЇЖАК ЄВА ІВАН ЁЖ", "ґанок їжак єва іван ёж", 0},
      {"Der STRÖM fließt", "ström", 4},
      {"ÀÉÎÕÜÝ ÇÑ", "àéîõüý çñ", 0},
      {"ŁÓDŹ, ŽLUŤOUČKÝ, ŐRÜLT", "łódź, žluťoučký, őrült", 0},
      {"ȘTIRI ȚARĂ", "știri țară", 0},
      {"ΣΟΦΌΣ", "σοφός", 0},              // final sigma folds to sigma
      {"Straſe", "STRASE", std::nullopt},  // long s is no s: an ASCII pattern matches ASCII only
      {"привет", "приветы", std::nullopt},
      {"ПРИВЕТ", "пРИВЕт!", std::nullopt},
      {"中文 ПРИВЕТ", "привет", 7},         // three-byte characters before the hit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(bmg_find(c.text, c.pattern), c.at);
    EXPECT_EQ(bmg_find(c.text, c.pattern), naive(c.text, c.pattern));
  }
}

// Texts and patterns drawn from letters with several forms (whose last
// bytes differ or agree), bytes that are not UTF-8 and letters of no case:
// the memchr streams find exactly what the plain search finds.
TEST(Matcher, AgreesWithThePlainSearchOnMixedText) {
  const std::vector<std::string> pieces = {"a", "A", "s", "S", "\u017F", "\u043F", "\u041F", "\u0440", "\u03C2",
                                           "\u03C3", "\u03A3", "\u03B8", "\u03D1", "\u0398", "\u03F4", "\xD0",
                                           "\xBF", " ", "\u00E9", "\u00C9", "\u4E2D"};
  std::mt19937 rng(12);
  auto draw = [&](size_t most) {
    std::string s;
    for (size_t n = rng() % (most + 1); n > 0; --n) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string text = draw(12), pattern = draw(3);
    ASSERT_EQ(bmg_find(text, pattern), naive(text, pattern)) << text << " / " << pattern;
  }
}

TEST(Matcher, TheStoredPatternIsReplaced) {
  bmg_setsearch("Ann");
  EXPECT_EQ(bmg_search("To: ann reader"), 4u);
  bmg_setsearch("Bob");
  EXPECT_EQ(bmg_search("To: ann reader"), std::nullopt);
  EXPECT_EQ(bmg_search("BOB"), 0u);
  EXPECT_TRUE(bmg_search_is_ascii());
  bmg_setsearch("Иван");
  EXPECT_EQ(bmg_search("To: ИВАН"), 4u);
  EXPECT_FALSE(bmg_search_is_ascii());
}

TEST(Matcher, NamesAreTheSameIgnoringCase) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Test User", "TEST user", true},
      {"Иван Петров", "ИВАН ПЕТРОВ", true},
      {"Jürgen Öberg", "JÜRGEN ÖBERG", true},
      {"Ann", "Anna", false},
      {"Anna", "Ann", false},
      {"", "", true},
      {"\xE9", "\xE9", true},   // a byte that is not UTF-8 equals itself
      {"\xE9", "\xC9", false},  // ... and has no case
      {"\xE9", "\u00E9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same);
  }
}

// The table agrees with the C library's lower case of the upper case
// through the blocks it covers, apart from the dotted and dotless i, which
// fold only under Turkish rules, and the long s, kept from folding to s. Of Latin Extended-B the table holds only
// the pairs from U+0200 on (Romanian S and T with comma among them), and no
// IPA letters.
TEST(Matcher, CaseTableAgreesWithTheCLibrary) {
  locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!loc) GTEST_SKIP() << "no C.UTF-8 locale";
  for (char32_t ch = 0; ch < 0x0530; ++ch) {
    const bool covered = ch < 0x0180 || (ch >= 0x0200 && ch < 0x0234 && ch != 0x0220 && ch != 0x0221) || ch >= 0x0370;
    if (!covered) continue;
    const auto library = static_cast<char32_t>(towlower_l(towupper_l(static_cast<wint_t>(ch), loc), loc));
    const char32_t expected = ch == 0x0130 || ch == 0x0131 || ch == 0x017F ? ch : library;
    EXPECT_EQ(fold_case(ch), expected) << std::hex << "U+" << static_cast<uint32_t>(ch);
    EXPECT_EQ(fold_case(fold_case(ch)), fold_case(ch)) << std::hex << "U+" << static_cast<uint32_t>(ch);
    EXPECT_EQ(fold_case(ch) < 0x80, ch < 0x80) << std::hex << "U+" << static_cast<uint32_t>(ch);
  }
  freelocale(loc);
}

}  // namespace
}  // namespace tumek
