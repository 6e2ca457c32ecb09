// The area picker driven with typed keys on a fake terminal.
#include "reader/picker.h"

#include <gtest/gtest.h>

#include "config/area.h"
#include "config/settings.h"
#include "reader/seams.h"
#include "screen/events.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

constexpr const char* kPgDn = "\x1b[6~";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kAltX = "\x1bx";

class Picker : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    main_window_ = WndOpen(0, 0, 79, 23, 1, 0, 7);
    switch_vars.areas_scanned = 0;
    switch_vars.current_area = 0;
    switch_vars.Confirm = 1;
  }
  void TearDown() override {
    arealist.clear();
    ScreenTest::TearDown();
  }
  void areas(std::initializer_list<const char*> names) {
    arealist.clear();
    for (const char* n : names) {
      MsgArea a;
      a.description = n;
      arealist.push_back(a);
    }
  }
  void numbered_areas(int n) {
    arealist.clear();
    for (int i = 0; i < n; ++i) {
      MsgArea a;
      a.description = "Area " + std::to_string(i);
      arealist.push_back(a);
    }
  }
  WindowRec* main_window_ = nullptr;
};

TEST_F(Picker, TypingNarrowsAndBackspaceKeepsTheSelection) {
  areas({"Fidonet", "Local", "LinuxNet"});
  Type("l");
  Type("i");
  Type("\x08");
  Type("\r");
  EXPECT_EQ(mainArea(), 2);  // "L" selected Local, "LI" LinuxNet, Backspace kept it
  EXPECT_EQ(tumekerr, 0);
}

// F1 (no macro on it) and Alt-H open the picker's help; the picker stays
// where it was.
TEST_F(Picker, HelpKeysOpenTheHelp) {
  static int shown = 0;
  shown = 0;
  reader_seams.show_picker_help = [] { ++shown; };
  RegisterKeyProc(ConvertKey);  // as the reader runs it: function keys play their macros
  areas({"Fidonet", "Local", "LinuxNet"});
  Type("\x1b[B\x1bOP\x1bh\r");
  EXPECT_EQ(mainArea(), 1);
  EXPECT_EQ(shown, 2);
  macros[1] = KeyMacro{'\r', 0};
  Type("\x1bOP");
  EXPECT_EQ(mainArea(), 0) << "a macro on F1 comes first";
  EXPECT_EQ(shown, 2);
  reader_seams.show_picker_help = nullptr;
}

TEST_F(Picker, SearchTextOnThePromptRow) {
  areas({"Fidonet", "Local", "LinuxNet"});
  Type("li");
  Type(kAltX);
  EXPECT_EQ(mainArea(), -1);
  EXPECT_EQ(tumekerr, 1);
  // The picker wrote its prompt and the typed text on the row above its window.
  EXPECT_EQ(Row(0, 0, 19), ">>Pick New Area: LI ");
}

TEST_F(Picker, RowsFrameAndTitles) {
  areas({"Fidonet", "Local", "LinuxNet", "Chat", "Sale"});
  arealist[1].msg_count = 120;
  arealist[1].lastread_msg = 100;
  Type(kAltX);
  mainArea();
  // The window is restored on closing, so read what was drawn from the output.
  const std::string& out = io.output;
  EXPECT_NE(out.find("EchoID"), std::string::npos);
  EXPECT_NE(out.find("+Local"), std::string::npos);
  EXPECT_NE(out.find("    120     20    100"), std::string::npos);
  EXPECT_NE(out.find(" -      -      -"), std::string::npos);
}

TEST_F(Picker, PageDownAndEndKeepTheLastPageFull) {
  numbered_areas(30);  // twenty rows: a page step of 19
  Type(kPgDn);
  Type("\r");
  EXPECT_EQ(mainArea(), 19);
  Type(kPgDn);
  Type(kPgDn);
  Type("\r");
  EXPECT_EQ(mainArea(), 29);  // stops at the last area
  Type(kEnd);
  Type("\r");
  EXPECT_EQ(mainArea(), 29);
  for (int i = 0; i < 21; ++i) Type("\x1b[B");  // Down past the page: scrolls
  Type("\x1b[A\r");
  EXPECT_EQ(mainArea(), 20);
}

TEST_F(Picker, EscapeAsksAndNoStays) {
  areas({"Fidonet", "Local"});
  switch_vars.current_area = 1;
  Type("\x1b");     // Escape: the question
  Type("\x1b[C\r");  // Right to "No", Enter
  Type("\r");
  EXPECT_EQ(mainArea(), 1);
  EXPECT_NE(io.output.find("Exit Tumek/UNX?"), std::string::npos);

  switch_vars.Confirm = 0;
  Type("\x1b");
  EXPECT_EQ(mainArea(), -1);
}

TEST_F(Picker, SelectAreaGivesTheCurrentAreaWhenCancelled) {
  areas({"Fidonet", "Local", "LinuxNet"});
  switch_vars.current_area = 2;
  Type(kAltX);
  EXPECT_EQ(selectarea("Move To Area"), 2);
  EXPECT_EQ(tumekerr, 1);
  Type("\x1b[A\r");  // Up, Enter
  EXPECT_EQ(selectarea("Move To Area"), 1);
  EXPECT_EQ(tumekerr, 0);
}

// Both pickers take a typed name with its blanks; the destination picker
// shows its own prompt and the typed text, and Escape there cancels
// without asking.
TEST_F(Picker, TypedNamesKeepBlanksInBothPickers) {
  areas({"Club news", "Club chat", "General chat"});
  Type("club c\r");
  EXPECT_EQ(mainArea(), 1);
  Type("club c");
  Type(kAltX);
  mainArea();
  EXPECT_EQ(Row(0, 0, 23), ">>Pick New Area: CLUB C ");
  Type("club c\r");
  EXPECT_EQ(selectarea("Move To Area"), 1);
  EXPECT_EQ(Row(0, 0, 22), ">>Move To Area: CLUB C ");
  switch_vars.current_area = 2;
  Type("club\x1b");
  EXPECT_EQ(selectarea("Copy To Area"), 2);
  EXPECT_EQ(tumekerr, 1);
  EXPECT_EQ(io.output.find("Exit Tumek/UNX?"), std::string::npos);
}

// A terminal whose user clicks: while clicks remain, each wait brings the
// next one (code, screen column, screen row) and no typed key is read; then
// the typed keys follow, and when those run out Alt-X ends the picker.
class ClickingIO : public FakeTermIO {
 public:
  std::vector<EventRec> clicks;
  bool gave_up = false;
  int Read(uint8_t* buf, int max) override { return clicks.empty() ? FakeTermIO::Read(buf, max) : 0; }
  bool Wait(int timeout_ms) override {
    if (!clicks.empty()) {
      const EventRec c = clicks.front();
      clicks.erase(clicks.begin());
      TTSendMsg(c.code, c.col, c.row, EVENT_MOUSE);
      return true;
    }
    if (input.empty() && !gave_up) {
      gave_up = true;
      input = "\x1bx";
    }
    return FakeTermIO::Wait(timeout_ms);
  }
};

TEST_F(Picker, MouseSelectsChoosesScrollsAndLeaves) {
  ClickingIO clicking;
  SetTermIO(&clicking);
  numbered_areas(30);  // list rows on screen rows 2 to 21
  struct Case {
    std::vector<EventRec> clicks;
    std::string keys;
    int result;
  };
  const Case cases[] = {
      // 253 on a row chooses it.
      {{{.col = 10, .row = 5, .kind = EVENT_MOUSE, .code = 253}}, "", 3},
      // 251 only moves the bar there; Enter takes it.
      {{{.col = 10, .row = 4, .kind = EVENT_MOUSE, .code = 251}}, "\r", 2},
      // Below the list 251 acts as Down, twice; outside the width nothing.
      {{{.col = 10, .row = 22, .kind = EVENT_MOUSE, .code = 251},
        {.col = 10, .row = 22, .kind = EVENT_MOUSE, .code = 252},
        {.col = 79, .row = 4, .kind = EVENT_MOUSE, .code = 253}},
       "\r",
       2},
      // 248 and 254 leave.
      {{{.col = 10, .row = 5, .kind = EVENT_MOUSE, .code = 248}}, "", -1},
      {{{.col = 10, .row = 5, .kind = EVENT_MOUSE, .code = 254}}, "", -1},
  };
  for (const Case& c : cases) {
    clicking.clicks = c.clicks;
    clicking.input = c.keys;
    clicking.gave_up = false;
    EXPECT_EQ(mainArea(), c.result) << c.clicks.front().code;
    EXPECT_FALSE(clicking.gave_up) << c.clicks.front().code;
  }
  SetTermIO(&io);
}

}  // namespace
}  // namespace tumek
