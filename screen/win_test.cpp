#include "screen/win.h"

#include <gtest/gtest.h>

#include <csignal>

#include "screen/test_screen.h"

namespace tumek {
namespace {

using testing::ScreenTest;

class Windows : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The first window of a run is not blanked; use it up.
    WClose(WndOpen(0, 0, 0, 0, WND_NOFRAME | WND_NOSAVE, 0, 0));
  }
};

using Drawn = std::vector<std::string>;

void DrawScreen(void* log) {
  static_cast<Drawn*>(log)->push_back("screen");
  WWriteStr(0, 0, 0x07, "SCREEN");
}
void DrawForm(void* log) {
  static_cast<Drawn*>(log)->push_back("form");
  WWriteStr(0, 1, 0x07, "FORM");
}
void DrawOther(void* log) { static_cast<Drawn*>(log)->push_back("other"); }

// After a resize the newest screen over the windows draws itself; a form
// registered over the screen has the screen draw first; the field being
// typed in comes back last, with what was typed. A screen passed over while
// a newer one owned the windows draws itself at the next input wait after
// that one ends, and only then.
TEST_F(Windows, RelayoutRunsTheScreensThatOwnTheWindows) {
  WndOpen(0, 0, 79, 23, WND_NOFRAME, 0x07, 0x07);
  Drawn drawn;
  RelayoutScope screen(DrawScreen, &drawn);
  {
    RelayoutScope form(DrawForm, &drawn, RelayoutScope::kOver);
    int keys = 0;
    LineCheck check;
    check.key = [&] {
      if (++keys != 2) return;
      io.cols = 100, io.rows = 30;
      raise(SIGWINCH);
    };
    Type("ab\r");
    std::string text;
    int pos = 0;
    EXPECT_EQ(WGetLine(10, 5, 20, text, 0x07, &pos, 0, 0, 1, nullptr, &check), 13);
    EXPECT_EQ(term.cols, 100);
    EXPECT_EQ(drawn, (Drawn{"screen", "form"}));
    EXPECT_EQ(Row(0, 0, 5), "SCREEN");
    EXPECT_EQ(Row(1, 0, 3), "FORM");
    EXPECT_EQ(Row(5, 10, 12), "ab ") << "the field as typed so far";
  }
  drawn.clear();
  {
    RelayoutScope other(DrawOther, &drawn);
    WRelayout(90, 26);
  }
  EXPECT_EQ(drawn, Drawn{"other"});
  drawn.clear();
  Type("x");
  EventRec ev;
  TTGetMsg(&ev);
  EXPECT_EQ(drawn, Drawn{"screen"});
  EXPECT_EQ(Row(0, 0, 5), "SCREEN");
  drawn.clear();
  Type("y");
  TTGetMsg(&ev);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(Windows, PopUpRectangleAndSavedArea) {
  Paint();
  WindowRec* w = WPopUp(42, 6, WND_SINGLE | WND_SHADOW, 0x1F, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, 22);  // 21 was the first window of the run
  EXPECT_EQ((std::vector<int>{w->x1, w->y1, w->x2, w->y2}), (std::vector<int>{18, 8, 60, 14}));
  ASSERT_EQ(w->saved.size(), 8u);  // rows 8 to 15
  EXPECT_EQ(w->saved[0].size(), 45u);  // columns 18 to 62
  // Frame in single line-drawing characters, shadow in dark grey.
  EXPECT_EQ(Row(8, 18, 20), "┌──");
  EXPECT_EQ(Row(14, 60, 60), "┘");
  EXPECT_EQ(Row(11, 18, 18), "│");
  EXPECT_EQ(Attr(9, 61), 0x08);
  EXPECT_EQ(Attr(15, 20), 0x08);
  EXPECT_EQ(Attr(15, 19), 0x10 + 19 % 7) << "the shadow starts two columns in";
  EXPECT_EQ(Attr(8, 61), 0x10 + 61 % 7) << "and one row down";
}

TEST_F(Windows, CloseRestoresScreenExactly) {
  Paint();
  std::vector<Cell> cells = scrnbuf;
  WindowRec* outer = WndOpen(5, 3, 40, 12, WND_SHADOW, 0x1F, 0x17);
  WTitle(" T ", 0x1E);
  WindowRec* inner = WPopUp(20, 4, WND_INSET | WND_SHADOW, 0x70, 0x70);
  WPutsCen(0, 0x70, "hello");
  WClose(inner);
  WCurr(outer);
  WClose(nullptr);
  EXPECT_EQ(Wtop(), nullptr);
  EXPECT_EQ(scrnbuf, cells);
}

TEST_F(Windows, WriteStrIsCutAtTheFrame) {
  WndOpen(10, 2, 50, 8, WND_SINGLE, 0x07, 0x07);
  WWriteStr(0, 0, 0x07, std::string(100, 'x'));
  EXPECT_EQ(Row(3, 10, 50), "│" + std::string(39, 'x') + "│");
  // The frame row and below are not written.
  WWriteStr(0, 5, 0x07, "no");
  EXPECT_EQ(Row(8, 11, 12), "──");
  // Without a frame the last row and column are the window's own.
  WndOpen(0, 20, 9, 21, WND_NOFRAME, 0, 0x07);
  WWriteStr(8, 1, 0x07, "abc");
  EXPECT_EQ(Row(21, 8, 10), "ab ");
}

TEST_F(Windows, PutsnAndFillField) {
  WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 0x07);
  WPutsn(0, 0, 5, 0x07, "ab");
  EXPECT_EQ(Row(0, 0, 5), "ab    ");
  WPutsn(0, 1, 5, 0x07, "abcdefgh");
  EXPECT_EQ(Row(1, 0, 5), "abcde ");
  WWriteStr(0, 2, 0x07, "xxxxxxxxxx");
  WPutsn(0, 2, 5, 0x07, {});
  EXPECT_EQ(Row(2, 0, 5), "     x");
  WFillField(0, 3, 7, '.', 0x07);
  EXPECT_EQ(Row(3, 0, 7), "......  ");
}

TEST_F(Windows, InsetOffsetsAndWidth) {
  WindowRec* w = WndOpen(10, 5, 40, 12, WND_INSET, 0x07, 0x07);
  EXPECT_EQ(WndWidth(), 24);
  WWriteStr(0, 0, 0x07, "q");
  EXPECT_EQ(Row(7, 13, 13), "q");
  EXPECT_EQ(Row(6, 12, 12), "╔");  // frame two columns and one row in
  int x, y;
  WndGetRel(13, 7, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  (void)w;
}

TEST_F(Windows, NewTitleErasesTheOldOne) {
  WndOpen(10, 2, 50, 8, 0, 0x07, 0x07);
  WTitle(" A long title ", 0x07);
  EXPECT_EQ(Row(2, 23, 36), " A long title ");  // 10 + 41/2 - 14/2
  WTitle(" B ", 0x07);
  EXPECT_EQ(Row(2, 11, 49), Repeat("═", 18) + " B " + Repeat("═", 18));
}

struct LineEdit : Windows {
  void SetUp() override {
    Windows::SetUp();
    WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 0x07);
  }
  int Edit(std::string& text, int pos, int clear_first, int length = 5) {
    EventRec e;
    int p = pos;
    int code = WGetLine(2, 4, length, text, 0x07, &p, clear_first, 0, 1, &e);
    last_pos = p;
    return code;
  }
  int last_pos = -1;
};

TEST_F(LineEdit, CharacterThatDoesNotFitEndsEditing) {
  std::string text = "abcde";
  Type("x");
  EXPECT_EQ(Edit(text, 5, 0), 'x');
  EXPECT_EQ(text, "abcde");
}

TEST_F(LineEdit, ClearFirstActsOnlyOnTheFirstEvent) {
  std::string text = "old";
  Type("n\r");
  EXPECT_EQ(Edit(text, 0, 1), 13);
  EXPECT_EQ(text, "n");
  EXPECT_EQ(Row(4, 2, 6), "n    ");

  text = "old";
  Type("\x1b[Cn\r");
  Edit(text, 0, 1);
  EXPECT_EQ(text, "onld");
  EXPECT_EQ(Row(4, 2, 6), "onld ");
  EXPECT_EQ(last_pos, 2);

  text = "fulls";
  Type("z");
  EXPECT_EQ(Edit(text, 0, 1), 'z');
  EXPECT_EQ(text, "fulls");
}

TEST_F(LineEdit, EditingKeys) {
  struct {
    const char* text;
    int pos;
    const char* keys;
    const char* after;
    int pos_after;
  } cases[] = {
      {"abc", 0, "\x7f\r", "abc", 0},           // Backspace at 0
      {"abc", 3, "\x1b[3~\r", "abc", 3},        // Del at the end
      {"abc", 2, "\b\r", "ac", 1},              // Backspace inside
      {"abc", 3, "\b\r", "ab", 2},              // Backspace at the end
      {"abc", 0, "\x1b[3~\r", "bc", 0},         // Del inside
      {"abc", 1, "\x1b[F" "d\r", "abcd", 4},    // End, then append
      {"abc", 3, "\x1b[HZ\r", "Zabc", 1},       // Home, then insert
      {"abc", 2, "\x1bx" "k\r", "k", 1},        // Alt-X empties
      {"abc", 1, "\x1bOP\x1b[5~\r", "abc", 1},  // unlisted extended keys change nothing
      {"abcd", 1, "X\r", "aXbcd", 2},           // insert filling the field
  };
  for (auto& c : cases) {
    std::string text = c.text;
    WWriteStr(7, 4, 0x07, "#");
    Type(c.keys);
    EXPECT_EQ(Edit(text, c.pos, 0), 13) << c.keys;
    EXPECT_EQ(text, c.after) << c.keys;
    EXPECT_EQ(last_pos, c.pos_after) << c.keys;
    // What is shown is the text and the fill after it, and nothing beyond
    // the field.
    EXPECT_EQ(Row(4, 2, 7), (text + "      ").substr(0, 5) + "#") << c.keys;
  }
}

TEST_F(LineEdit, CursorAndDeletionTakeALetterWithItsMarks) {
  const std::string e_marks = "e\u0301\u0302";
  struct {
    std::string text;
    int pos;
    const char* keys;
    std::string after;
    int pos_after;
  } cases[] = {
      {"a" + e_marks + "b", 0, "\x1b[C\x1b[CX\r", "a" + e_marks + "Xb", 7},  // Right twice, insert
      {"a" + e_marks + "b", 7, "\x1b[D\x1b[DX\r", "aX" + e_marks + "b", 2},  // Left twice, insert
      {"a" + e_marks + "b", 6, "\b\r", "ab", 1},                             // Backspace
      {"a" + e_marks + "b", 1, "\x1b[3~\r", "ab", 1},                        // Del
  };
  for (auto& c : cases) {
    std::string text = c.text;
    Type(c.keys);
    EXPECT_EQ(Edit(text, c.pos, 0), 13) << c.keys;
    EXPECT_EQ(text, c.after) << c.keys;
    EXPECT_EQ(last_pos, c.pos_after) << c.keys;
  }
}

TEST_F(LineEdit, ACheckRefusesCharactersOrEndsAFullField) {
  int keys = 0;
  std::string asked;
  LineCheck check{[&](std::string_view ch, std::string_view text) {
                    asked += std::string(text) + "+" + std::string(ch) + ";";
                    if (ch == "x") return LineCheck::kRefuse;
                    return text.size() >= 3 ? LineCheck::kFull : LineCheck::kTake;
                  },
                  [&] { ++keys; }};
  std::string text = "a";
  int pos = 1;
  Type("xbcd");
  EXPECT_EQ(WGetLine(2, 4, 10, text, 0x07, &pos, 0, 0, 1, nullptr, &check), 'd');
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(asked, "a+x;a+b;ab+c;abc+d;");
  EXPECT_EQ(keys, 4);
  // With clear_first the typed character asks about an empty field.
  asked.clear();
  Type("q\r");
  EXPECT_EQ(WGetLine(2, 4, 10, text, 0x07, &pos, 1, 0, 1, nullptr, &check), 13);
  EXPECT_EQ(text, "q");
  EXPECT_EQ(asked, "+q;");
}

TEST_F(LineEdit, CursorShowsWhileEditingOnly) {
  TTCurSet(0);
  TTFlush();
  io.output.clear();
  std::string text;
  Type("\r");
  Edit(text, 0, 0);
  EXPECT_NE(io.output.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(TTCurShown(), 0);
}

TEST_F(LineEdit, EndingKeysAreReturned) {
  for (auto [keys, code] : {std::pair{"\x1b[A", 0x4800}, {"\x1b[B", 0x5000}, {"\x1b", 27}}) {
    std::string text = "t";
    Type(keys);
    EXPECT_EQ(Edit(text, 0, 0), code);
  }
}

}  // namespace
}  // namespace tumek
