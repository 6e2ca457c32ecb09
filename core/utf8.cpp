// UTF-8 text and its columns. Character widths come from the C library's
// wcwidth under its built-in UTF-8 locale, whatever locale the program runs
// in: the terminal uses the same tables, and the user's own locale may not
// be a UTF-8 one.
#include "core/utf8.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>

namespace tumek {
namespace {

constexpr char32_t kMaxChar = 0x10FFFF;

// Unicode code point of every CP437 byte; the control codes have their
// picture characters (smiling face, heart, arrows and so on).
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
  if (!loc) return 1;  // no width tables: every printable character one column
  locale_t old = uselocale(loc);
  int w = wcwidth(wchar_t(ch));
  uselocale(old);
  return std::clamp(w, -1, 2);
}

// Widths of the basic plane, looked up once each: a page of text asks for
// the same few hundred characters again and again. Kept as width + 2, so
// that 0 stands for one not looked up yet.
int8_t basic_plane_widths[0x10000];

int BasicPlaneWidth(char32_t ch) {
  int8_t& w = basic_plane_widths[ch];
  if (w == 0) w = int8_t(LibraryWidth(ch) + 2);
  return w - 2;
}

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool Surrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kCp437[byte]; }

namespace utf8_detail {

int WidthBeyondAscii(char32_t ch) {
  if (IsControlChar(ch) || ch > kMaxChar || Surrogate(ch)) return -1;
  if (ch < 0x10000) return BasicPlaneWidth(ch);
  return LibraryWidth(ch);
}

char32_t NextFromLeadByte(std::string_view text, size_t* pos) {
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
  if (ch < min || ch > kMaxChar || Surrogate(ch)) return Cp437ToUnicode(b0);
  *pos = at + 1 + size_t(need);
  return ch;
}

}  // namespace utf8_detail

size_t PrevCharStart(std::string_view text, size_t pos) {
  // A character is at most four bytes: try the longest start that reads
  // as one character ending exactly at `pos`.
  for (size_t back = std::min<size_t>(4, pos); back > 1; --back) {
    size_t at = pos - back;
    if (Continuation(static_cast<unsigned char>(text[at]))) continue;
    size_t end = at;
    NextChar(text, &end);
    if (end == pos) return at;
  }
  return pos - 1;
}

namespace {
bool joins_previous(std::string_view text, size_t pos) {
  const char32_t ch = NextChar(text, &pos);
  return !IsControlChar(ch) && CharWidth(ch) == 0;
}
}  // namespace

size_t NextGlyphStart(std::string_view text, size_t pos) {
  NextChar(text, &pos);
  while (pos < text.size() && joins_previous(text, pos)) NextChar(text, &pos);
  return pos;
}

size_t PrevGlyphStart(std::string_view text, size_t pos) {
  pos = PrevCharStart(text, pos);
  while (pos > 0 && joins_previous(text, pos)) pos = PrevCharStart(text, pos);
  return pos;
}

size_t AsciiPrefix(std::string_view text) {
  // Eight bytes at a step: most text is ASCII, and most lines of it wholly.
  size_t n = 0;
  for (; n + 8 <= text.size(); n += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + n, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    size_t at = pos;
    NextChar(text, &pos);
    if (b >= 0x80 && pos == at + 1) return false;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, NextChar(text, &pos));
  return out;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch > kMaxChar || Surrogate(ch)) ch = kReplacementChar;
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

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// NextChar with the two-byte characters (Latin, Greek, Cyrillic and more)
// read in line.
inline char32_t ReadChar(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    if (Continuation(b1)) {
      pos += 2;
      return (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
    }
  }
  return NextChar(text, &pos);
}

// CharWidth, looking up most of the basic plane directly.
inline int WidthOf(char32_t ch) {
  if (ch >= 0x80 && ch < 0xD800) return BasicPlaneWidth(ch);
  return CharWidth(ch);
}

// The columns the character at `at` starts a screen character with: 1 for
// one that cannot be shown (it is shown as U+FFFD) and for a mark with
// nothing before it (shown on a blank); 0 for a mark, which joins the one
// before.
int ColumnsOf(char32_t ch, size_t at) {
  if (IsControlChar(ch)) return 1;
  int w = WidthOf(ch);
  if (w < 0) return 1;
  if (w == 0) return at == 0 ? 1 : 0;
  return w;
}

// Walks `text` one character at a time adding up its columns in `used`;
// when `kFit`, only as long as they stay within `limit`. Gives the offset
// where it stopped: the end of the last character taken, with its marks.
template <bool kFit>
size_t Measure(std::string_view text, int limit, int& used) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    // Eight ASCII bytes at a step: each is a character of one column.
    if (n - pos >= 8 && (!kFit || limit - used >= 8)) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      if (!(word & 0x8080808080808080u)) {
        pos += 8, used += 8;
        continue;
      }
    }
    size_t end = pos + 1;
    int w = 1;
    if (static_cast<unsigned char>(text[pos]) >= 0x80) {
      end = pos;
      w = ColumnsOf(ReadChar(text, end), pos);
    }
    if (kFit && used + w > limit) break;
    used += w;
    pos = end;
  }
  return pos;
}

}  // namespace

bool GlyphReader::Next(TextGlyph& g) {
  if (pos_ >= text_.size()) return false;
  g.begin = pos_;
  g.marks[0] = g.marks[1] = 0;
  int marks = 0;
  char32_t ch;
  int w;
  if (has_ahead_) {
    ch = ahead_, w = ahead_width_, pos_ = ahead_end_;
    has_ahead_ = false;
  } else {
    ch = ReadChar(text_, pos_);
    w = IsControlChar(ch) ? 1 : WidthOf(ch);
  }
  if (w < 0) {
    ch = kReplacementChar, w = 1;
  } else if (w == 0) {
    g.marks[marks++] = ch;  // a mark with nothing before it: on a blank
    ch = U' ', w = 1;
  }
  g.ch = ch;
  g.width = w;
  // Marks are never ASCII: a run of ASCII needs no look ahead.
  while (pos_ < text_.size() && !IsAscii(text_[pos_])) {
    size_t at = pos_;
    const char32_t next = ReadChar(text_, at);
    const int next_width = WidthOf(next);
    if (next_width != 0) {
      has_ahead_ = true, ahead_ = next, ahead_width_ = next_width, ahead_end_ = at;
      break;
    }
    if (marks < 2) g.marks[marks++] = next;
    pos_ = at;
  }
  g.end = pos_;
  return true;
}

int TextWidth(std::string_view text) {
  int columns = 0;
  Measure<false>(text, 0, columns);
  return columns;
}

size_t TextFit(std::string_view text, int columns) {
  int used = 0;
  return Measure<true>(text, columns, used);
}

std::string TextField(std::string_view text, int columns) {
  if (columns <= 0) return {};
  std::string field(text.substr(0, TextFit(text, columns)));
  field.append(size_t(columns - TextWidth(field)), ' ');
  return field;
}

}  // namespace tumek
