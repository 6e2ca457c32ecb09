// The editor's one idea of characters in a line's text: where the next and
// the previous character begin and which screen column a byte offset is in.
// Every command goes through these, so text in a multi-byte character set
// changes only this file. Today each byte is one character in one column.
#pragma once

#include <cstddef>
#include <string_view>

namespace tumek::edchar {

// Offset of the character after the one at `off`.
inline size_t next(std::string_view text, size_t off) {
  (void)text;
  return off + 1;
}

// Offset of the character before the one at `off` (off > 0).
inline size_t prev(std::string_view text, size_t off) {
  (void)text;
  return off - 1;
}

// Byte offset of 1-based column `col` (past the end for columns beyond it).
inline size_t offset(std::string_view text, int col) {
  (void)text;
  return col < 1 ? 0 : size_t(col - 1);
}

// 1-based column of the character at byte offset `off`.
inline int column(std::string_view text, size_t off) {
  (void)text;
  return int(off) + 1;
}

// Length of the text in columns.
inline int width(std::string_view text) { return int(text.size()); }

}  // namespace tumek::edchar
