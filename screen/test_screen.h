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

  // Row r of the character copy, columns from..to inclusive.
  static std::string Row(int r, int from = 0, int to = 79) {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(scrnbuf[size_t(r * term.cols + c)]);
    return s;
  }
  static int Attr(int r, int c) { return colbuf[size_t(r * term.cols + c)]; }
  // Fills the screen with a recognisable pattern so that restores show.
  static void Paint() {
    for (int r = 0; r < term.rows; ++r) {
      std::vector<Cell> cells;
      for (int c = 0; c < term.cols; ++c)
        cells.push_back(MakeCell(uint8_t('a' + (r + c) % 26), uint8_t(0x10 + (c % 7))));
      TTWriteStr(cells.data(), int(cells.size()), r, 0);
    }
  }
  // Types keys: the bytes a terminal would send.
  void Type(const std::string& bytes) { io.input += bytes; }

  FakeTermIO io;
};

}  // namespace tumek::testing
