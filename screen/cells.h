// Screen cells: what one column of the screen holds, and how a text is laid
// out in them. Text handed to the screen is UTF-8 (core/utf8.h says how it
// is read and how many columns it takes). A wide character takes its own
// cell and a tail cell to its right. Combining marks join the cell of the
// character before them. Control characters keep a cell of their own; the
// driver shows them as their PC picture glyphs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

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

// Appends the cells of `text` in colour `attr` to `out`; returns the
// columns added.
int TextCells(std::string_view text, uint8_t attr, std::vector<Cell>& out);

// The cells as UTF-8 text (marks after their character, tails skipped):
// what a row of the screen reads as.
std::string CellsText(const Cell* cells, size_t count);

}  // namespace tumek
