// Code page 437, the PC's character set: the pictures of the control
// characters, what a screen cell looks like on a terminal, and whether the
// terminal can take UTF-8.
#include "screen/cp437.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "core/charset.h"

namespace tumek {

std::string TerminalCodeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  if (loc) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  return LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")) ? "UTF-8" : "";
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (!name) return false;
  std::string lower;
  for (const char* p = name; *p; ++p) lower += char(std::tolower(static_cast<unsigned char>(*p)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void AppendCellGlyph(std::string& out, const Cell& cell, bool utf8, std::string_view codeset) {
  char32_t ch = cell.ch;
  if (ch >= 0x20 && ch < 0x7F && !cell.marks[0]) {
    out += char(ch);
    return;
  }
  if (ch < 0x20 || ch == 0x7F)
    ch = ch == 0 ? U' ' : Cp437ToUnicode(uint8_t(ch));
  else if (CharWidth(ch) < 0)
    ch = kReplacementChar;  // never a C1 control or a code point the terminal lacks
  if (!utf8) {
    std::string one = "?";
    if (ch < 0x80) {
      one = std::string(1, char(ch));
    } else if (!codeset.empty()) {
      std::string as_utf8;
      AppendUtf8(as_utf8, ch);
      one = NearestInCodeset(as_utf8, codeset);
      if (one.size() != 1 || static_cast<unsigned char>(one[0]) < 0x20) one = "?";
    }
    out += one;
    if (cell.wide()) out += one == "?" ? "?" : " ";
    return;
  }
  AppendUtf8(out, ch);
  for (char32_t m : cell.marks)
    if (m && CharWidth(m) == 0) AppendUtf8(out, m);
}

}  // namespace tumek
