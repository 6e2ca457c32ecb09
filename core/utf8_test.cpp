/*
 * Checks the UTF-8 helpers in two ways: fixed strings with widths, offsets and output worked out
 * by hand, then 3000 random texts. For the random part a slow reference walk built on NextChar and
 * CharWidth gives the expected glyphs, and GlyphReader, TextWidth and TextFit are compared with
 * it. The reference is thus only as good as those two functions, which the fixed cases pin down in
 * part.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
  // The second wide character would need columns 3 and 4, so it is dropped whole and a blank fills
  // column 3.
  EXPECT_EQ(TextField("\u4E2D\u4E2D", 3), "\u4E2D ");
  EXPECT_EQ(TextField("ab", 4), "ab  ");
  EXPECT_EQ(TextField("ab", 0), "");
}

TEST(Utf8, StepsBackOverWholeCharacters) {
  const std::string text = "a\u0416\u4E2D\U0001F600\xC9";
  std::vector<size_t> starts;
  // Each start found is both recorded and used as the next position. The characters take 1, 2, 3,
  // 4 and 1 bytes, so from size 11 the walk gives 10, 6, 3, 1, 0.
  for (size_t pos = text.size(); pos > 0;) starts.push_back(pos = PrevCharStart(text, pos));
  EXPECT_EQ(starts, (std::vector<size_t>{10, 6, 3, 1, 0}));
  EXPECT_TRUE(IsValidUtf8("\u0416\u4E2D"));
  // C9 opens a two-byte character, but CD is another lead byte and cannot continue it.
  EXPECT_FALSE(IsValidUtf8("\xC9\xCD"));
}

TEST(Utf8, MakesValidTextAsTheScreenShowsIt) {
  EXPECT_EQ(ValidUtf8("Gr\xC3\xBC\xC3\x9F"), "Gr\u00FC\u00DF") << "valid text stays";
  EXPECT_EQ(ValidUtf8("Caf\x82"), "Caf\u00E9") << "a stray byte is its CP437 character";
  EXPECT_EQ(ValidUtf8("\xE2\x82"), "\u0393\u00E9") << "a character cut short";
  EXPECT_EQ(ValidUtf8("a\tb\n"), "a\tb\n");
}

// The screen characters of a text read the plain way, one character at a
// time, each measured alone: the walk the fast paths of GlyphReader,
// TextWidth and TextFit must agree with.
std::vector<TextGlyph> PlainGlyphs(std::string_view text) {
  std::vector<TextGlyph> glyphs;
  size_t pos = 0;
  while (pos < text.size()) {
    TextGlyph g{};
    g.begin = pos;
    char32_t ch = NextChar(text, &pos);
    // CharWidth gives -1 for a control, so it is tested first; otherwise it would turn into U+FFFD
    // below.
    int w = IsControlChar(ch) ? 1 : CharWidth(ch);
    int marks = 0;
    if (w < 0) {
      ch = kReplacementChar, w = 1;
    } else if (w == 0) {
      // A mark with nothing before it is hung on a blank, so it still takes a column.
      g.marks[marks++] = ch;
      ch = U' ', w = 1;
    }
    g.ch = ch;
    g.width = w;
    while (pos < text.size()) {
      size_t at = pos;
      const char32_t next = NextChar(text, &at);
      if (IsControlChar(next) || CharWidth(next) != 0) break;
      // Marks past the second are not stored, yet their bytes still count towards the glyph's end.
      if (marks < 2) g.marks[marks++] = next;
      pos = at;
    }
    g.end = pos;
    glyphs.push_back(g);
  }
  return glyphs;
}

// Random text of ASCII runs, controls, two-, three- and four-byte
// characters, wide ones, marks (alone, at the start, piled up) and bytes
// that are no UTF-8.
std::string MixedText(std::mt19937& rng) {
  static const char* const pieces[] = {
      "a",     "word ",  "longer run of plain text, ", "\t", "\x01", "\x7F", "\n",
      "\u00E9", "\u0416\u0438", "\u4E2D", "\U0001F600", "\u0301", "\u0483", "\u200B",
      "\u0085", "\xC9", "\xFF", "\xE4\xB8", "\xC2", "\xED\xA0\x80", "\u2500", "\uFF21",
  };
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), count(0, 40);
  std::string text;
  for (size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

TEST(Utf8, FastPathsAgreeWithThePlainWalk) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(12);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = MixedText(rng);
    const std::vector<TextGlyph> want = PlainGlyphs(text);
    GlyphReader reader(text);
    TextGlyph g;
    int width = 0;
    for (const TextGlyph& w : want) {
      ASSERT_TRUE(reader.Next(g)) << testing::PrintToString(text);
      EXPECT_EQ(std::tie(g.ch, g.width, g.marks[0], g.marks[1], g.begin, g.end),
                std::tie(w.ch, w.width, w.marks[0], w.marks[1], w.begin, w.end))
          << testing::PrintToString(text);
      width += w.width;
    }
    EXPECT_FALSE(reader.Next(g));
    ASSERT_EQ(TextWidth(text), width) << testing::PrintToString(text);
    // Starts below zero and ends one past the full width, to cover both nothing fitting and room
    // to spare.
    for (int columns = -1; columns <= width + 1; ++columns) {
      size_t fit = 0;
      int used = 0;
      for (const TextGlyph& w : want) {
        if (used + w.width > columns) break;
        used += w.width;
        fit = w.end;
      }
      ASSERT_EQ(TextFit(text, columns), fit) << testing::PrintToString(text) << " in " << columns;
    }
  }
}

}  // namespace
}  // namespace tumek
