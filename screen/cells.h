// Screen cells: what one column of the screen holds, and how a text is laid
// out in them. Text handed to the screen is UTF-8. A character takes one
// column, a wide one (CJK, most emoji) two: its own cell and a tail cell to
// its right. Combining marks join the cell of the character before them.
// Control characters keep a cell of their own; the driver shows them as
// their PC picture glyphs. A byte that is not part of valid UTF-8 shows as
// its code page 437 glyph, so that no byte is ever lost from view or sent
// raw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// Combining marks a cell keeps beyond its character; further ones are
// dropped from the screen (never from the text).
constexpr int kCellMarks = 2;

struct Cell {
  char32_t ch = U' ';  // the character; 0 in the tail of a wide character
  uint8_t attr = 0;    // PC colour: foreground low nibble, background high
  uint8_t width = 1;   // columns: 1, 2 for a wide character, 0 for its tail
  std::array<char32_t, kCellMarks> marks{};  // combining marks, 0 when unused

  bool wide() const { return width == 2; }
  bool tail() const { return width == 0; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell of one column (no wide characters: use TextCells for those).
constexpr Cell MakeCell(char32_t ch, uint8_t attr) { return Cell{ch, attr, 1, {}}; }
// The right half of a wide character.
constexpr Cell TailCell(uint8_t attr) { return Cell{0, attr, 0, {}}; }

// Columns a character takes on the terminal: 1 or 2; 0 for a combining mark
// or another character of no width (it joins the one before); -1 for a
// character that cannot be shown (a C0 or C1 control, an unassigned one).
int CharWidth(char32_t ch);

// Reads the character at text[*pos] and moves *pos past it. A byte that
// does not begin valid UTF-8 (bad lead, overlong, surrogate, cut short) is
// read alone and given as its CP437 character.
char32_t NextChar(std::string_view text, size_t* pos);

// Appends `ch` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// Appends the cells of `text` in colour `attr` to `out`; returns the
// columns added.
int TextCells(std::string_view text, uint8_t attr, std::vector<Cell>& out);

// Columns `text` takes on the screen.
int TextWidth(std::string_view text);

// Byte length of the longest start of `text` that fits in `columns`
// columns without cutting a character or parting it from its marks.
size_t TextFit(std::string_view text, int columns);

// `text` cut to `columns` columns and padded with blanks to exactly that
// many.
std::string TextField(std::string_view text, int columns);

// The cells as UTF-8 text (marks after their character, tails skipped):
// what a row of the screen reads as.
std::string CellsText(const Cell* cells, size_t count);

}  // namespace tumek
