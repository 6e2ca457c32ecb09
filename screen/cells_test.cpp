#include "screen/cells.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

TEST(Cells, TextIsLaidOutInColumns) {
  struct {
    const char* text;
    int width;
    const char* shown;  // the cells read back
  } cases[] = {
      {"plain", 5, "plain"},
      {"\u041F\u0440\u0438\u0432\u0435\u0442", 6, "\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"\u4E2D\u6587!", 5, "\u4E2D\u6587!"},
      {"e\u0301te\u0301", 3, "e\u0301te\u0301"},       // marks join their letter
      {"\u0301x", 2, " \u0301x"},                      // a mark without a letter: on a blank
      {"a\u0301\u0302\u0303\u0304", 1, "a\u0301\u0302"},  // marks beyond two are not shown
      {"\x01\t\x1b", 3, "\x01\t\x1b"},                 // controls keep a cell each
      {"\xC9\xCD", 2, "\u2554\u2550"},                 // not UTF-8: CP437 glyphs
      {"\xE2\x94", 2, "\u0393\u00F6"},                 // cut short
      {"\xC0\xAF", 2, "\u2514\u00BB"},                 // overlong
      {"\xED\xA0\x80", 3, "\u03C6\u00E1\u00C7"},       // surrogate
      {"\xC2\x9B", 1, "\uFFFD"},                       // a C1 control is never kept
  };
  for (auto& c : cases) {
    std::vector<Cell> cells;
    EXPECT_EQ(TextCells(c.text, 7, cells), c.width) << c.text;
    EXPECT_EQ(TextWidth(c.text), c.width) << c.text;
    EXPECT_EQ(CellsText(cells.data(), cells.size()), c.shown) << c.text;
    EXPECT_EQ(int(cells.size()), c.width) << "one cell per column: " << c.text;
  }
}

TEST(Cells, WideCharacterHasATail) {
  std::vector<Cell> cells;
  TextCells("a\u4E2Db", 0x1F, cells);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_TRUE(cells[1].wide());
  EXPECT_TRUE(cells[2].tail());
  EXPECT_EQ(cells[2].attr, 0x1F);
  EXPECT_EQ(cells[3].ch, U'b');
}

}  // namespace
}  // namespace tumek
