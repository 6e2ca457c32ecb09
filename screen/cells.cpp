// Text to screen cells.
#include "screen/cells.h"

namespace tumek {

int TextCells(std::string_view text, uint8_t attr, std::vector<Cell>& out) {
  GlyphReader reader(text);
  TextGlyph g;
  int columns = 0;
  while (reader.Next(g)) {
    out.push_back(Cell{g.ch, attr, uint8_t(g.width), {g.marks[0], g.marks[1]}});
    // Keeps one cell per column: "a", a wide character and "b" append four cells and return 4.
    if (g.width == 2) out.push_back(TailCell(attr));
    columns += g.width;
  }
  return columns;
}

std::string CellsText(const Cell* cells, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // A tail's ch is 0 and would put a NUL after its wide character in the text.
    if (cells[i].tail()) continue;
    AppendUtf8(text, cells[i].ch);
    for (char32_t m : cells[i].marks)
      if (m) AppendUtf8(text, m);
  }
  return text;
}

}  // namespace tumek
