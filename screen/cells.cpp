// Text to screen cells. Character widths come from the C library's
// wcwidth under its built-in UTF-8 locale, whatever locale the program runs
// in: the terminal uses the same tables, and the user's own locale may not
// be a UTF-8 one.
#include "screen/cells.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>

#include "screen/cp437.h"

namespace tumek {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxChar = 0x10FFFF;

locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    return l;
  }();
  return loc;
}

int LibraryWidth(char32_t ch) {
  locale_t loc = Utf8Locale();
  if (!loc) return ch >= 0x20 && ch < 0x7F ? 1 : (ch < 0x20 || ch == 0x7F ? -1 : 1);
  locale_t old = uselocale(loc);
  int w = wcwidth(wchar_t(ch));
  uselocale(old);
  return std::clamp(w, -1, 2);
}

// Widths of the basic plane, looked up once each: a page of text asks for
// the same few hundred characters again and again.
int BasicPlaneWidth(char32_t ch) {
  static std::vector<int8_t> known(0x10000, int8_t(-2));
  int8_t& w = known[ch];
  if (w == -2) w = int8_t(LibraryWidth(ch));
  return w;
}

bool IsControl(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int CharWidth(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return 1;
  if (IsControl(ch) || ch > kMaxChar || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  if (ch < 0x10000) return BasicPlaneWidth(ch);
  return LibraryWidth(ch);
}

char32_t NextChar(std::string_view text, size_t* pos) {
  const size_t at = *pos;
  const auto b0 = static_cast<unsigned char>(text[at]);
  *pos = at + 1;
  if (b0 < 0x80) return b0;
  int need = 0;
  char32_t ch = 0, min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, ch = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, ch = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, ch = b0 & 0x07, min = 0x10000;
  } else {
    return Cp437ToUnicode(b0);
  }
  if (at + size_t(need) >= text.size()) return Cp437ToUnicode(b0);  // cut short
  for (int i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(text[at + size_t(i)]);
    if (!Continuation(b)) return Cp437ToUnicode(b0);
    ch = (ch << 6) | (b & 0x3F);
  }
  if (ch < min || ch > kMaxChar || (ch >= 0xD800 && ch <= 0xDFFF)) return Cp437ToUnicode(b0);
  *pos = at + 1 + size_t(need);
  return ch;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch > kMaxChar || (ch >= 0xD800 && ch <= 0xDFFF)) ch = kReplacement;
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

namespace {

// Walks the text one screen character at a time: a character with the
// marks that follow it.
class Layout {
 public:
  explicit Layout(std::string_view text) : text_(text) {}

  // The next character and its columns (0 at the end); `end` is the byte
  // offset after it and its marks.
  bool Next(Cell& cell, size_t& end) {
    if (pos_ >= text_.size()) return false;
    char32_t ch = NextChar(text_, &pos_);
    int w = IsControl(ch) ? 1 : CharWidth(ch);
    cell = Cell{};
    if (w < 0) {
      ch = kReplacement, w = 1;
    } else if (w == 0) {
      cell.marks[0] = ch;  // a mark with nothing before it: on a blank
      ch = U' ', w = 1;
    }
    cell.ch = ch;
    cell.width = uint8_t(w);
    int marks = cell.marks[0] ? 1 : 0;
    while (pos_ < text_.size()) {
      size_t at = pos_;
      char32_t next = NextChar(text_, &at);
      if (IsControl(next) || CharWidth(next) != 0) break;
      if (marks < kCellMarks) cell.marks[size_t(marks++)] = next;
      pos_ = at;
    }
    end = pos_;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

int TextCells(std::string_view text, uint8_t attr, std::vector<Cell>& out) {
  Layout layout(text);
  Cell cell;
  size_t end = 0;
  int columns = 0;
  while (layout.Next(cell, end)) {
    cell.attr = attr;
    out.push_back(cell);
    if (cell.wide()) out.push_back(TailCell(attr));
    columns += cell.width;
  }
  return columns;
}

int TextWidth(std::string_view text) {
  Layout layout(text);
  Cell cell;
  size_t end = 0;
  int columns = 0;
  while (layout.Next(cell, end)) columns += cell.width;
  return columns;
}

size_t TextFit(std::string_view text, int columns) {
  Layout layout(text);
  Cell cell;
  size_t end = 0, fit = 0;
  int used = 0;
  while (layout.Next(cell, end)) {
    if (used + cell.width > columns) break;
    used += cell.width;
    fit = end;
  }
  return fit;
}

std::string TextField(std::string_view text, int columns) {
  if (columns <= 0) return {};
  std::string field(text.substr(0, TextFit(text, columns)));
  field.append(size_t(columns - TextWidth(field)), ' ');
  return field;
}

std::string CellsText(const Cell* cells, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (cells[i].tail()) continue;
    AppendUtf8(text, cells[i].ch);
    for (char32_t m : cells[i].marks)
      if (m) AppendUtf8(text, m);
  }
  return text;
}

}  // namespace tumek
