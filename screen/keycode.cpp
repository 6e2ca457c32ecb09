// The key-code display: shows what code each key press decodes to, for
// users who write key bindings and macros.
#include "screen/keycode.h"

#include <cstdio>
#include <string>

#include "screen/ansi.h"
#include "screen/cp437.h"
#include "screen/events.h"
#include "screen/keydecode.h"
#include "screen/term_io.h"

namespace tumek {

namespace {

// What the terminal is shown for the character of an ordinary key: control
// codes in caret form, so that none of them is sent as a control; bytes
// from 80 hex on as the screen shows them (their CP437 glyph in a UTF-8
// terminal).
std::string Shown(int code) {
  if (code >= 32 && code < 127) return std::string(1, char(code));
  if (code < 32) return std::string("^") + char(code + 64);
  if (code == 127) return "^?";
  std::string glyph;
  AppendCellGlyph(glyph, MakeCell(Cp437ToUnicode(uint8_t(code)), 0), TTUtf8());
  return glyph;
}

void Print(const std::string& text) {
  GetTermIO().Write(text);
}

// Blocks (in poll) until a key is decoded.
int WaitKey() {
  for (;;) {
    int k = TTGetKey();
    if (k != -1) return k;
    GetTermIO().Wait(-1);
  }
}

}  // namespace

std::string KeyCodeLine(int code) {
  char buf[64];
  if (IsCharKey(code)) {
    std::string glyph;
    AppendCellGlyph(glyph, MakeCell(KeyChar(code), 0), TTUtf8());
    std::snprintf(buf, sizeof buf, "Key: U+%04X (%s)\n", unsigned(KeyChar(code)), glyph.c_str());
    return buf;
  }
  if (code > 255)
    std::snprintf(buf, sizeof buf, "Key: 0x%04x\n", unsigned(code));
  else
    std::snprintf(buf, sizeof buf, "Key: 0x%04x (%s)\n", unsigned(code), Shown(code).c_str());
  return buf;
}

int keycode() {
  std::fflush(stdout);
  Print("KEYCODE displays keyboard scan codes in hexadecimal form.\n\n");
  Print("Press any key or key combination, or 'q' (lowercase 'Q') to exit.\n");
  TTopen(TermMode::kKeysOnly);
  for (;;) {
    int k = WaitKey();
    Print(KeyCodeLine(k));
    if (k == 'q') break;
  }
  TTclose();
  return 0;
}

}  // namespace tumek
