#include "core/utf8.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

TEST(Utf8, WidthsOfCharacters) {
  struct {
    char32_t ch;
    int width;
  } cases[] = {
      {U'a', 1},       {U'\u00E9', 1},  {U'\u0416', 1},  {U'\u2550', 1},  // Latin, Cyrillic, box
      {U'\u4E2D', 2},  {U'\uFF21', 2},  {U'\U0001F600', 2},               // CJK, fullwidth, emoji
      {U'\u0301', 0},  {U'\u200B', 0},                                   // combining, zero width
      {0x01, -1},      {0x7F, -1},      {0x9B, -1},      {0xD800, -1},  {0x110000, -1},
  };
  for (auto& c : cases) EXPECT_EQ(CharWidth(c.ch), c.width) << std::hex << uint32_t(c.ch);
}

TEST(Utf8, FitNeverCutsACharacterOrItsMarks) {
  EXPECT_EQ(TextFit("abc", 2), 2u);
  EXPECT_EQ(TextFit("a\u4E2D", 2), 1u) << "the wide character needs two columns";
  EXPECT_EQ(TextFit("a\u4E2D", 3), 4u);
  EXPECT_EQ(TextFit("e\u0301x", 1), 3u) << "the mark goes with its letter";
  EXPECT_EQ(TextFit("\u0416\u0416", 1), 2u);
  EXPECT_EQ(TextField("\u4E2D\u4E2D", 3), "\u4E2D ");
  EXPECT_EQ(TextField("ab", 4), "ab  ");
  EXPECT_EQ(TextField("ab", 0), "");
}

TEST(Utf8, StepsBackOverWholeCharacters) {
  const std::string text = "a\u0416\u4E2D\U0001F600\xC9";
  std::vector<size_t> starts;
  for (size_t pos = text.size(); pos > 0;) starts.push_back(pos = PrevCharStart(text, pos));
  EXPECT_EQ(starts, (std::vector<size_t>{10, 6, 3, 1, 0}));
  EXPECT_TRUE(IsValidUtf8("\u0416\u4E2D"));
  EXPECT_FALSE(IsValidUtf8("\xC9\xCD"));
}

}  // namespace
}  // namespace tumek
