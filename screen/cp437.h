// How a screen cell's byte is shown on the terminal: as its code page 437
// glyph in a UTF-8 locale, otherwise printable ASCII only. Control bytes are
// never sent as controls.
#pragma once

#include <cstdint>
#include <string>

namespace tumek {

// Decides from the locale variables (the first set one of LC_ALL, LC_CTYPE,
// LANG counts, as the C library does) whether the terminal takes UTF-8.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

char32_t Cp437ToUnicode(uint8_t byte);

// Appends what the terminal is sent for one cell byte: printable ASCII as
// itself; otherwise the CP437 glyph in UTF-8, or "?" without UTF-8 (a NUL
// cell is blank either way).
void AppendCellGlyph(std::string& out, uint8_t byte, bool utf8);

}  // namespace tumek
