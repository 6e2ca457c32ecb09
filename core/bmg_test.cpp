// The searches' matcher, checked against a plain case-folding search.
#include "core/bmg.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tumek {
namespace {

std::optional<size_t> naive(const std::string& text, const std::string& pattern) {
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const size_t at = fold(text).find(fold(pattern));
  return at == std::string::npos ? std::nullopt : std::optional<size_t>(at);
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
      {"\x8e\x84 umlauts", "\x84 U", 1},  // bytes above 127 are compared as they are
      {"netmail", "echo", std::nullopt},
      {"", "x", std::nullopt},
      {"anything", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(bmg_find(c.text, c.pattern), c.at);
    EXPECT_EQ(bmg_find(c.text, c.pattern), naive(c.text, c.pattern));
  }
}

TEST(Matcher, TheStoredPatternIsReplaced) {
  bmg_setsearch("Ann");
  EXPECT_EQ(bmg_search("To: ann reader"), 4u);
  bmg_setsearch("Bob");
  EXPECT_EQ(bmg_search("To: ann reader"), std::nullopt);
  EXPECT_EQ(bmg_search("BOB"), 0u);
}

}  // namespace
}  // namespace tumek
