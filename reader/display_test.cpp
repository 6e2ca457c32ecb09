// The reader screen drawn into the screen copies of a fake terminal.
#include "reader/display.h"

#include <gtest/gtest.h>

#include "config/area.h"
#include "config/settings.h"
#include "reader/commands.h"
#include "reader/screen_api.h"
#include "screen/term_io.h"

namespace tumek {
namespace {

class Display : public ::testing::Test {
 protected:
  // The fake terminal has to be in place before TTopen, and the terminal open before a window is
  // made on it. The settings are global, so each one the tests depend on is set here and not left
  // from an earlier test.
  void SetUp() override {
    SetTermIO(&io_);
    TTopen();
    TTSetUtf8(false);
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
    switch_vars.StatBar = 1;
    switch_vars.DMore = 0;
    switch_vars.ShowTime = 0;
    switch_vars.DateArvd = 0;
    switch_vars.ShowNotes = 0;
    MsgArea a;
    a.description = "LinuxNet";
    a.area_flags = AREA_ECHOMAIL;
    // The counter is read from these two: "3 of 10".
    a.msg_count = 10;
    a.curr_msg = 3;
    a.status = 1;
    arealist.assign(1, a);
    switch_vars.current_area = 0;
  }
  // Takes down in reverse: windows close while the terminal is still open, and the fake is
  // unhooked after TTclose.
  void TearDown() override {
    message.reset();
    WCloseAll();
    hMnScr = nullptr;
    TTclose();
    SetTermIO(nullptr);
    arealist.clear();
  }
  // One screen row as text.
  std::string row(int r) const {
    // The screen copy is one run of cells, 80 to a row, so row r starts at r * 80.
    return CellsText(&scrnbuf[size_t(r * 80)], 80);
  }
  // A message with `n` lines "line 1" ... "line n".
  void load_lines(int n) {
    message = std::make_unique<MessageRecord>();
    TextLine* prev = nullptr;
    for (int i = 1; i <= n; ++i) {
      // The first line becomes message->text and each later one the next of the line before, with
      // prev set both ways for scrolling up.
      auto* line = new TextLine{"line " + std::to_string(i) + "\n", 0, prev, nullptr};
      (prev ? prev->next : message->text) = line;
      prev = line;
    }
  }
  FakeTermIO io_;
};

TEST_F(Display, HeaderRowsOfAnEchomailMessage) {
  load_lines(1);
  message->from_name = "Ann Sender";
  message->to_name = "Bob Receiver";
  message->subject = "Hello there";
  message->from_addr.zone = 2, message->from_addr.net = 250, message->from_addr.node = 100;
  message->from_addr.flags = NetAddress::fidonet;
  message->to_addr = message->from_addr;
  message->reply_to = 7;
  // The empty slots are passed over and 25 is the reply shown; 31 does not appear in the field.
  message->replies = {0, 25, 0, 31};
  message->attrib = ATTR_PRIVATE | ATTR_RECEIVED | ATTR_LOCAL;
  message->flags = MSG_SCANNED;
  ShowMsgHeader(message.get());
  EXPECT_EQ(row(23).substr(0, 28), " Tumek/UNX v4.00 | 3 of 10 |");
  // The name with its comma and space takes 12 of the 52 cells, the address follows, and blanks
  // must fill the rest.
  EXPECT_EQ(row(1).substr(8, 52), ("Ann Sender, " + show_address(message->from_addr)).append(
                                      52 - 12 - show_address(message->from_addr).size(), ' '));
  EXPECT_EQ(row(2).substr(8, 13), "Bob Receiver ");  // recipient without address in echomail
  // These 15 cells span two fields side by side, 7 for the message answered and 8 for the replies.
  EXPECT_EQ(row(2).substr(63, 15), "     7+++25    ");
  EXPECT_EQ(row(3).substr(8, 12), "Hello there ");
  EXPECT_EQ(row(4).substr(8, 17), "Pvt Rcv Loc Scn  ");
}

TEST_F(Display, CounterOnTopRowWithDMoreOrWithoutStatusLine) {
  switch_vars.DMore = 1;
  load_lines(1);
  ShowMsgHeader(message.get());
  EXPECT_EQ(row(0).substr(12, 10), "(3 of 10) ");  // two cells after "LinuxNet" at column 2
  switch_vars.DMore = 0;
  switch_vars.StatBar = 0;
  ShowMsgHeader(nullptr);
  // A null message gives zeros although the area still stands at 3 of 10.
  EXPECT_EQ(row(0).substr(12, 10), "(0 of 0)  ");
}

TEST_F(Display, ScrollingKeepsOffTheStatusLine) {
  load_lines(30);
  // A marker in the status row, which would move or vanish if scrolling reached past row 22.
  WPutsn(0, 23, 80, 7, "STATUS");
  RefreshMsg(message->text, 6);
  EXPECT_EQ(row(6).substr(0, 7), "line 1 ");
  EXPECT_EQ(row(22).substr(0, 8), "line 17 ");
  Go_Dwn();
  EXPECT_EQ(row(6).substr(0, 7), "line 2 ");
  EXPECT_EQ(row(22).substr(0, 8), "line 18 ");
  EXPECT_EQ(row(23).substr(0, 6), "STATUS");
  Go_Up();
  EXPECT_EQ(row(6).substr(0, 7), "line 1 ");
  Go_PgDwn();
  EXPECT_EQ(row(6).substr(0, 8), "line 18 ");
  EXPECT_EQ(row(18).substr(0, 8), "line 30 ");
  Go_PgDwn();  // the last line is on the screen: the page stays
  EXPECT_EQ(row(6).substr(0, 8), "line 18 ");
  EXPECT_EQ(row(18).substr(0, 8), "line 30 ");
  Go_PgUp();
  EXPECT_EQ(row(6).substr(0, 7), "line 1 ");
  for (int i = 0; i < 13; ++i) Go_Dwn();  // lines 14 to 30 fill the screen exactly
  Go_PgDwn();
  EXPECT_EQ(row(6).substr(0, 8), "line 14 ");
  Go_Up();
  Go_PgDwn();  // one line left to show: it becomes the first row
  EXPECT_EQ(row(6).substr(0, 8), "line 30 ");

  switch_vars.StatBar = 0;  // eighteen text rows, row 23 included
  RefreshMsg(message->text, 6);
  EXPECT_EQ(row(23).substr(0, 8), "line 18 ");
  Go_Dwn();
  EXPECT_EQ(row(23).substr(0, 8), "line 19 ");
}

TEST_F(Display, ShortMessageDoesNotScroll) {
  load_lines(5);
  RefreshMsg(message->text, 6);
  TextLine* before = top;
  Go_Dwn();
  // Five lines do not fill 17 rows, so both commands return before changing top.
  EXPECT_EQ(top, before);
  Go_PgDwn();
  EXPECT_EQ(top, before);
  EXPECT_EQ(row(6).substr(0, 7), "line 1 ");
  EXPECT_EQ(row(11).substr(0, 3), "   ");
}

TEST_F(Display, UpSkipsHiddenControlLines) {
  load_lines(3);
  message->text->next->text = "\x01MSGID: 2:250/100 1\n";  // line 2 is a control line
  // Sets the position directly without drawing, so the text found in row 6 afterwards comes from
  // Go_Up itself.
  top = message->text->next->next;
  Go_Up();
  EXPECT_EQ(top, message->text);
  EXPECT_EQ(row(6).substr(0, 7), "line 1 ");
}

}  // namespace
}  // namespace tumek
