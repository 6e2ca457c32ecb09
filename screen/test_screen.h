// Test support for the screen layer: a fake terminal put in place of the
// real one, and the screen copies read back as rows of text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/colors.h"
#include "config/settings.h"
#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/events.h"
#include "screen/term_io.h"
#include "screen/win.h"

namespace tumek::testing {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTermIO(&io);
    ResetInput();
    WCloseAll();
    RegisterKeyProc(nullptr);
    for (auto& m : macros) m.reset();
    TTopen();
    TTSetUtf8(false);
    SetDialogColors();
    io.output.clear();
  }
  void TearDown() override {
    WCloseAll();
    TTclose();
    SetTermIO(nullptr);
  }

  // Row r of the screen copy as UTF-8 text, columns from..to inclusive.
  static std::string Row(int r, int from = 0, int to = 79) {
    return CellsText(&scrnbuf[size_t(r * term.cols + from)], size_t(to - from + 1));
  }
  // Row r with one byte per column: ASCII as itself, anything else "#".
  static std::string AsciiRow(int r) {
    std::string s;
    for (int c = 0; c < term.cols; ++c) {
      char32_t ch = scrnbuf[size_t(r * term.cols + c)].ch;
      s += ch >= 0x20 && ch < 0x7F ? char(ch) : '#';
    }
    return s;
  }
  static int Attr(int r, int c) { return scrnbuf[size_t(r * term.cols + c)].attr; }
  // Fills the screen with a recognisable pattern so that restores show.
  static void Paint() {
    for (int r = 0; r < term.rows; ++r) {
      std::vector<Cell> cells;
      for (int c = 0; c < term.cols; ++c)
        cells.push_back(MakeCell(char32_t('a' + (r + c) % 26), uint8_t(0x10 + (c % 7))));
      TTWriteStr(cells.data(), int(cells.size()), r, 0);
    }
  }
  static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  // Types keys: the bytes a terminal would send.
  void Type(const std::string& bytes) { io.input += bytes; }

  FakeTermIO io;
};

}  // namespace tumek::testing
