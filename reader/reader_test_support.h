// Test support for the reader's commands: the message areas of the
// message-text tests, with the reader's screen on a fake terminal.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "config/settings.h"
#include "msgtext/test_area.h"
#include "reader/area_switch.h"
#include "reader/display.h"
#include "screen/screen.h"
#include "screen/term_io.h"

namespace tumek::reader_test {

class ReaderAreaTest : public msgtext_test::AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    saved_users_ = user_list;
    saved_maxy_ = maxy;
    SetTermIO(&io_);
    ResetInput();
    WCloseAll();
    RegisterKeyProc(nullptr);
    TTopen();
    TTSetUtf8(false);
    SetDialogColors();
    maxx = 80;
    maxy = 24;
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
  }
  void TearDown() override {
    close_current_area();
    hMnScr = nullptr;
    WCloseAll();
    TTclose();
    SetTermIO(nullptr);
    user_list = saved_users_;
    maxy = saved_maxy_;
    AreaTest::TearDown();
  }
  // Row r of the screen as UTF-8 text, and the colour of one cell.
  static std::string row(int r) { return CellsText(&scrnbuf[size_t(r * term.cols)], size_t(term.cols)); }
  static int attr(int r, int c) { return scrnbuf[size_t(r * term.cols + c)].attr; }

  FakeTermIO io_;

 private:
  std::array<UserEntry, kUserSlots> saved_users_;
  int saved_maxy_ = 24;
};

}  // namespace tumek::reader_test
