#include "screen/menu.h"

#include <gtest/gtest.h>

#include "screen/test_screen.h"

namespace tumek {
namespace {

using testing::ScreenTest;

class PickLists : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    main_win = WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 0x07);
    cm[MenuSelect] = 0x70;
    cm[MenuNorm] = 0x07;
  }
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("s" + std::to_string(i));
    return v;
  }
  // Takes a picture of the screen at the first key request.
  static inline std::vector<std::string> rows_seen;
  static inline std::vector<int> attrs_seen;
  static inline int picture_at = 0;
  static inline int picture_col = 12;
  static int Picture(int k) {
    if (k == 0 && --picture_at == 0) {
      rows_seen.clear();
      attrs_seen.clear();
      for (int r = 0; r < 24; ++r) {
        rows_seen.push_back(AsciiRow(r));
        attrs_seen.push_back(Attr(r, picture_col));
      }
    }
    return k;
  }
  void PictureAtRequest(int n) {
    picture_at = n;
    RegisterKeyProc(Picture);
  }
  WindowRec* main_win = nullptr;
};

TEST_F(PickLists, ShortListShowsBlankBarsAndStopsAtTheEnd) {
  PictureAtRequest(1);
  Type("\x1b[B\x1b[B\x1b[B\x1b[B\r");
  // Window (9,4)-(33,15); the inside starts at column 10, the bar at 11.
  EXPECT_EQ(DoMenu(10, 5, 30, 14, {"one", "two", "three"}, 0, 3, ""), 2);
  EXPECT_EQ(rows_seen[5].substr(11, 8), " one    ");
  EXPECT_EQ(rows_seen[7].substr(11, 8), " three  ");
  EXPECT_EQ(rows_seen[8].substr(11, 22), std::string(22, ' '));
  EXPECT_EQ(attrs_seen[5], 0x70);
  EXPECT_EQ(attrs_seen[6], 0x07);
}

TEST_F(PickLists, FirstLetterModesPickAtOnce) {
  std::vector<std::string> s = {"Move", "Copy", "Forward"};
  for (int mode : {2, 6, 7}) {
    Type("c");
    EXPECT_EQ(DoMenu(10, 5, 30, 8, s, 0, mode, ""), 1) << mode;
  }
  Type("x\x1b");
  EXPECT_EQ(DoMenu(10, 5, 30, 8, s, 0, 2, ""), -1);
  Type("c\r");  // other modes ignore letters
  EXPECT_EQ(DoMenu(10, 5, 30, 8, s, 0, 3, ""), 0);
}

TEST_F(PickLists, IncrementalSearchNarrowsAndEchoes) {
  std::vector<std::string> s = {"*Alpha", "*Beta", "*Bravo", "*Gamma"};
  WindowRec* list = WndOpen(20, 5, 40, 12, 0, 0x07, 0x07);
  Type("b");
  Type("r");
  Type("\x7f");
  PictureAtRequest(4);
  Type("\r");
  EXPECT_EQ(SelBox(s, 0, 5, 18, 0, main_win, list, 0x70, 0x07, 1, "Area"), 2);
  // Backspace shortened the search text but kept Bravo.
  EXPECT_EQ(rows_seen[0].substr(0, 10), ">>Area: B ");
  WClose(list);

  list = WndOpen(20, 5, 40, 12, 0, 0x07, 0x07);
  Type("b\r");
  EXPECT_EQ(SelBox(s, 0, 5, 18, 0, main_win, list, 0x70, 0x07, 1, "Area"), 1);
  WClose(list);
  list = WndOpen(20, 5, 40, 12, 0, 0x07, 0x07);
  Type("g\x1b[A\r");  // a move clears the search text
  EXPECT_EQ(SelBox(s, 0, 5, 18, 0, main_win, list, 0x70, 0x07, 1, "Area"), 2);
  WClose(list);
}

TEST_F(PickLists, Paging) {
  // Twenty strings, six rows: p = 5.
  struct {
    const char* keys;
    int initial;
    int chosen;
    int first_shown;
    int bar_row;
  } cases[] = {
      {"\x1b[6~", 0, 5, 0, 5},     // PgDn: old s first, bar p rows down
      {"\x1b[F", 0, 19, 14, 5},    // End
      {"\x1b[6~", 17, 19, 14, 5},  // PgDn near the end keeps the last page full
      {"\x1b[5~", 12, 7, 7, 0},    // PgUp
      {"\x1b[H", 12, 0, 0, 0},     // Home
      {"", 18, 18, 14, 4},         // initial on the last page
      {"\x1b[A", 3, 2, 2, 0},      // Up on the top row scrolls
  };
  for (auto& c : cases) {
    PictureAtRequest(*c.keys ? 2 : 1);
    Type(c.keys);
    Type("\r");
    EXPECT_EQ(DoMenu(10, 5, 30, 10, Numbered(20), c.initial, 3, ""), c.chosen) << c.keys;
    EXPECT_EQ(rows_seen[5].substr(12, 4), ("s" + std::to_string(c.first_shown) + "  ").substr(0, 4))
        << c.keys;
    for (int r = 0; r <= 5; ++r)
      EXPECT_EQ(attrs_seen[size_t(5 + r)], r == c.bar_row ? 0x70 : 0x07) << c.keys << " row " << r;
  }
}

TEST_F(PickLists, DownOnBottomRowScrolls) {
  PictureAtRequest(2);
  Type("\x1b[6~\x1b[B\r");
  EXPECT_EQ(DoMenu(10, 5, 30, 10, Numbered(20), 0, 3, ""), 6);
}

TEST(CalcDef, KeepsTheLastPageFull) {
  int first = 17, row = 2;
  CalcDef(20, 19, &first, 0, 5, &row);
  EXPECT_EQ(first, 14);
  EXPECT_EQ(row, 5);
  first = 3, row = 2;
  CalcDef(20, 5, &first, 0, 5, &row);  // enough strings follow: unchanged
  EXPECT_EQ(first, 3);
  EXPECT_EQ(row, 2);
}

class Menus : public PickLists {};

TEST_F(Menus, MouseMenuDisplayOnly) {
  MnuSetColours(0x1F, 0x17, 0x71);
  EventRec e;
  EXPECT_EQ(ProcessMenu(&MouseMnu, &e, 1), 0);
  EXPECT_EQ(Row(0, 52, 79), " Scan   List   Setup  Quit  ");
  EXPECT_EQ(Attr(0, 52), 0x17);
  EXPECT_EQ(NumHots, 0);
}

TEST_F(Menus, ChoosingRunsActionsOrReturnsTheId) {
  MnuSetColours(0x1F, 0x17, 0x71);
  static int scans = 0;
  MouseMnu.items[0].action = [] { ++scans; };
  EventRec e;
  Type("\r");
  EXPECT_EQ(ProcessMenu(&MouseMnu, &e, 0), 0);
  EXPECT_EQ(scans, 1);
  Type("\x1b[C");  // not a horizontal bar: Right leaves
  EXPECT_EQ(ProcessMenu(&MouseMnu, &e, 0), 0);
  // A click on "Quit" (its hot rectangle is columns 73 to 80 of row 0).
  TTSendMsg(249, 75, 0, EVENT_MOUSE);
  EXPECT_EQ(ProcessMenu(&MouseMnu, &e, 0), ID_MNU_QUIT);
  EXPECT_EQ(e.kind, EVENT_KEY);
  EXPECT_EQ(e.code, 0);
  // Opened by a command event on "Setup", that item is highlighted.
  e = EventRec{.col = 67, .row = 0, .kind = EVENT_COMMAND, .code = 251, .item = ID_MNU_SETUP};
  PictureAtRequest(1);
  picture_col = 66;
  Type("\x1b");
  ProcessMenu(&MouseMnu, &e, 0);
  EXPECT_EQ(attrs_seen[0], 0x71);
  EXPECT_EQ(Attr(0, 66), 0x17) << "normal again after the menu";
  MouseMnu.items[0].action = nullptr;
  picture_col = 12;
}

TEST_F(Menus, VerticalMenuMovesAndWraps) {
  MenuRec m;
  m.x1 = 5, m.y1 = 3, m.x2 = 20, m.y2 = 8;
  m.type = MENU_VERTICAL;
  m.wflags = WND_SINGLE;
  m.textpos = 1, m.width = 10, m.count = 3;
  for (int i = 0; i < 3; ++i) {
    m.items[size_t(i)].id = 500 + i;
    m.items[size_t(i)].flags = 1;
    m.items[size_t(i)].text = "item" + std::to_string(i);
    m.items[size_t(i)].row = i;
  }
  EventRec e;
  Type("\x1b[A\r");  // Up from the first wraps to the last
  EXPECT_EQ(ProcessMenu(&m, &e, 0), 502);
  Type("\x1b[B\x1b[B\r");
  EXPECT_EQ(ProcessMenu(&m, &e, 0), 502);
}

}  // namespace
}  // namespace tumek
