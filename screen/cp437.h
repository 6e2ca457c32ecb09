// Code page 437, the PC's character set: the glyphs control characters are
// shown with, and what is sent to the terminal for a screen cell. Control
// characters are never sent as controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/cells.h"

namespace tumek {

// Decides from the locale variables (the first set one of LC_ALL, LC_CTYPE,
// LANG counts, as the C library does) whether the terminal takes UTF-8.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Appends what the terminal is sent for one cell: its character and marks
// in UTF-8, a control character as its CP437 picture (NUL as a blank).
// Without UTF-8: printable ASCII as itself, anything else as the nearest
// character of the terminal's `codeset` (one byte), else "?", in each of
// its columns.
void AppendCellGlyph(std::string& out, const Cell& cell, bool utf8, std::string_view codeset = {});

// The terminal's character set from the user's locale ("UTF-8", "KOI8-R",
// "ANSI_X3.4-1968"); from the locale variables alone where the locale is
// not installed ("UTF-8" or "").
std::string TerminalCodeset();

}  // namespace tumek
