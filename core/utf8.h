// UTF-8 text as the program holds it: reading and writing characters, and
// how many terminal columns a text takes. A character takes one column, a
// wide one (CJK, most emoji) two; combining marks take none and go with the
// character before them. A byte that is not part of valid UTF-8 is read as
// its code page 437 character, so that no byte is ever lost from view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tumek {

constexpr char32_t kReplacementChar = 0xFFFD;

// The Unicode character of a code page 437 byte; the control codes have
// their picture characters (smiling face, heart, arrows and so on).
char32_t Cp437ToUnicode(uint8_t byte);

// Columns a character takes on the terminal: 1 or 2; 0 for a combining mark
// or another character of no width (it joins the one before); -1 for a
// character that cannot be shown (a C0 or C1 control, an unassigned one).
inline int CharWidth(char32_t ch);

// True for the C0 controls and DEL.
constexpr bool IsControlChar(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

// Reads the character at text[*pos] and moves *pos past it. A byte that
// does not begin valid UTF-8 (bad lead, overlong, surrogate, cut short) is
// read alone and given as its CP437 character.
inline char32_t NextChar(std::string_view text, size_t* pos);

// Byte offset of the character before `pos` (pos > 0), as NextChar reads
// the text.
size_t PrevCharStart(std::string_view text, size_t pos);

// Length of the run of ASCII bytes `text` starts with.
size_t AsciiPrefix(std::string_view text);
inline bool IsAscii(std::string_view text) { return AsciiPrefix(text) == text.size(); }

// Offset just past the screen character at `pos` (< text.size()): the
// character and the combining marks that follow it.
size_t NextGlyphStart(std::string_view text, size_t pos);
// Offset of the screen character before `pos` (pos > 0), its base character
// rather than one of its marks.
size_t PrevGlyphStart(std::string_view text, size_t pos);

// True when `text` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// `text` as valid UTF-8, as the screen shows it: each byte that is not part
// of valid UTF-8 becomes its code page 437 character (see NextChar).
std::string ValidUtf8(std::string_view text);

// Appends `ch` as UTF-8 (a surrogate or a value past U+10FFFF as U+FFFD).
void AppendUtf8(std::string& out, char32_t ch);

// One screen character: a character with the marks that follow it.
struct TextGlyph {
  char32_t ch;      // a control, or U+FFFD for one that cannot be shown
  int width;        // 1 or 2 (a control counts 1: it is shown as a picture)
  char32_t marks[2];  // the first two marks, 0 when unused
  size_t begin, end;  // its bytes, marks included
};

// Walks a text one screen character at a time.
class GlyphReader {
 public:
  explicit GlyphReader(std::string_view text) : text_(text) {}
  bool Next(TextGlyph& g);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  // The character at pos_ when the last glyph read it ahead to see whether
  // it was a mark: each character is decoded and measured once.
  bool has_ahead_ = false;
  char32_t ahead_ = 0;
  int ahead_width_ = 0;
  size_t ahead_end_ = 0;
};

// Columns `text` takes on the screen.
int TextWidth(std::string_view text);

// Byte length of the longest start of `text` that fits in `columns`
// columns without cutting a character or parting it from its marks.
size_t TextFit(std::string_view text, int columns);

// `text` cut to `columns` columns and padded with blanks to exactly that
// many.
std::string TextField(std::string_view text, int columns);

// Printable ASCII, most of any text, is answered in line; the rest out of
// line.
namespace utf8_detail {
int WidthBeyondAscii(char32_t ch);
char32_t NextFromLeadByte(std::string_view text, size_t* pos);
}  // namespace utf8_detail

inline int CharWidth(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return 1;
  return utf8_detail::WidthBeyondAscii(ch);
}

inline char32_t NextChar(std::string_view text, size_t* pos) {
  const auto b = static_cast<unsigned char>(text[*pos]);
  if (b < 0x80) {
    ++*pos;
    return b;
  }
  return utf8_detail::NextFromLeadByte(text, pos);
}

}  // namespace tumek
