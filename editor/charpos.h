// The editor's one idea of characters in a line's text: where the next and
// the previous character begin and which screen column a byte offset is in.
// Every command goes through these. The text is UTF-8: a character is one
// or more bytes, takes one column or two (a wide one), and carries the
// combining marks that follow it (core/utf8.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "core/utf8.h"

namespace tumek::edchar {

// Offset of the character after the one at `off`, its marks included.
inline size_t next(std::string_view text, size_t off) {
  if (off >= text.size()) return off + 1;
  return NextGlyphStart(text, off);
}

// Offset of the character before the one at `off` (off > 0), stepping over
// the marks that go with it.
inline size_t prev(std::string_view text, size_t off) {
  if (off > text.size()) return off - 1;
  return PrevGlyphStart(text, off);
}

// Byte offset of 1-based column `col` (past the end for columns beyond it;
// the second column of a wide character gives the character's offset).
inline size_t offset(std::string_view text, int col) {
  if (col < 1) return 0;
  if (IsAscii(text)) return size_t(col - 1);
  GlyphReader reader(text);
  TextGlyph g;
  int at = 1;
  while (reader.Next(g)) {
    if (col < at + g.width) return g.begin;
    at += g.width;
  }
  return text.size() + size_t(col - at);
}

// 1-based column of the character at byte offset `off`.
inline int column(std::string_view text, size_t off) {
  if (off > text.size()) return TextWidth(text) + int(off - text.size()) + 1;
  return TextWidth(text.substr(0, off)) + 1;
}

// The one column of a character the cursor may stand on: its first. A
// column inside a character (the second of a wide one) gives the column the
// character begins in; a column past the end of the text stays as it is.
inline int snap(std::string_view text, int col) {
  if (col < 1) return 1;
  const size_t off = offset(text, col);
  return off < text.size() ? column(text, off) : col;
}

// The column of the character after the one at column `col` (one further
// past the end of the text).
inline int right(std::string_view text, int col) { return column(text, next(text, offset(text, col))); }

// The column of the character before the one at column `col` (col > 1).
inline int left(std::string_view text, int col) { return snap(text, col - 1); }

// Length of the text in columns.
inline int width(std::string_view text) { return TextWidth(text); }

}  // namespace tumek::edchar
