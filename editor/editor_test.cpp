// The editor driven with typed key bytes on a fake terminal: word wrap while
// typing, line and character deletion, blocks, the clipboard, the undelete
// queue, tabs, key binding by name and the fatal-error path.
#include "editor/editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/keys.h"
#include "config/settings.h"
#include "editor/edstate.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;

// Keys as a terminal sends them.
constexpr const char* kAltS = "\x1bs";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kDel = "\x1b[3~";
// A second set of names for the cursor tests below, which declare their own kUp, kDown and kEnd.
// Inside such a declaration the name already means the new variable, so it cannot be initialised
// from the constant it hides. They are strings so that two keys can be joined with +.
const std::string Editor_kUp = kUp, Editor_kDown = kDown, Editor_kEnd = kEnd;

// Fixture for a run of the editor on an 80 by 24 screen. The editor keeps its state in the
// module-level `ed`, which outlives a test, so SetUp puts back whatever an earlier test may have
// left there. The cursor and the line number stay readable in `ed` after editmsg returns, and the
// tests rely on that.
class Editor : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitVars();
    maxx = 80;
    maxy = 24;
    // A narrow margin keeps the wrap cases short: a line holds 19 columns of text, and a word
    // reaching column 20 goes down. "aaaa bbbb cccc dd" has 17 columns, so typing "ddd" makes 20
    // and moves the last word.
    switch_vars.right_margin = 20;
    switch_vars.tab_size = 4;
    switch_vars.StatBar = 1;
    switch_vars.Confirm = 0;
    WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 7);
    // Some tests rebind keys, and both tables are shared by the whole program, so the defaults are
    // put back before each test.
    init_editor_keys();
    ed.held.clear();
    // Insert mode carries over from one run to the next, so it has to be set here and not left to
    // editmsg.
    ed.insert = 1;
    ed.blocking = 0;
  }
  void TearDown() override {
    ed.held.clear();
    ScreenTest::TearDown();
  }
  // Replaces the message text by a fresh doubly linked list with all flags clear. A string ending
  // in "\n" ends a paragraph; one without it is a soft line whose paragraph goes on in the next
  // line. Calling edit() twice without set_text between runs the second time on the first run's
  // text, block marks included.
  void set_text(const std::vector<std::string>& lines) {
    clearbuffer(msg.text);
    msg.text = nullptr;
    TextLine* prev = nullptr;
    for (const std::string& t : lines) {
      auto* line = new TextLine{t, 0, prev, nullptr};
      (prev ? prev->next : msg.text) = line;
      prev = line;
    }
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const TextLine* l = msg.text; l; l = l->next) out.push_back(l->text);
    return out;
  }
  std::vector<bool> marks() const {
    std::vector<bool> out;
    for (const TextLine* l = msg.text; l; l = l->next) out.push_back((l->flags & LINE_BLOCK) != 0);
    return out;
  }
  // Types `keys`, then Alt-S unless told otherwise; the editor's result.
  int edit(const std::string& keys, bool save = true) {
    // The whole input is queued before the editor starts, so the keys must also answer every box
    // they open. With `save` false they must end the run themselves.
    Type(keys + (save ? kAltS : ""));
    return editmsg(msg, 0);
  }
  static std::string repeat(const std::string& keys, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += keys;
    return out;
  }
  MessageRecord msg;
};

struct TypingCase {
  const char* what;
  std::vector<std::string> before;
  std::string keys;
  std::vector<std::string> after;
  int x, line;  // cursor column and line number after the keys
};

// In the quote case the line grows from 17 to 20 columns, so "ccccc" moves down behind the
// 5-column prefix of the next line and the cursor ends at 5 + 5 + 1 = 11. The overwrite case sends
// the Insert key a second time at its end, because the mode would otherwise last into the cases
// after it.
TEST_F(Editor, TypingWrapsAndTheCursorFollowsItsWord) {
  const TypingCase cases[] = {
      {"a word typed past the margin goes down with the cursor",
       {"aaaa bbbb cccc dd\n"}, std::string(kEnd) + "ddd",
       {"aaaa bbbb cccc ", "ddddd\n"}, 6, 2},
      {"the last word moves in front of the next line behind its quote prefix",
       {" AB> aaaa bbbb cc", " AB> dd ee\n"}, std::string(kEnd) + "ccc",
       {" AB> aaaa bbbb ", " AB> ccccc dd ee\n"}, 11, 2},
      {"blanks beyond the margin stay; the next word goes down",
       {"aaaa bbbb cccc dddd"}, std::string(kEnd) + "  e",
       {"aaaa bbbb cccc dddd  ", "e"}, 2, 2},
      {"typing at the start pushes the last word into the next line",
       {"aaaa bbbb cccc dddd", "eeee\n"}, "x",
       {"xaaaa bbbb cccc ", "dddd eeee\n"}, 2, 1},
      {"a word longer than half the margin is cut at the margin",
       {"ab cdefghijklmnopqr"}, std::string(kEnd) + "s",
       {"ab cdefghijklmnopqr", "s"}, 2, 2},
      {"Enter in a quote line leaves two paragraphs",
       {" AB> one two three"}, std::string(kHome) + repeat(kRight, 9) + "\r",
       {" AB> one \n", "two three\n"}, 1, 2},
      {"Enter in a soft line lets the tail take up its paragraph",
       {"one two ", "three\n"}, std::string(kHome) + repeat(kRight, 4) + "\r",
       {"one \n", "two three\n"}, 1, 2},
      {"deleting a line feed pulls up the words that fit",
       {"aaaa bbbb\n", "cccc dddd eeee ffff\n"}, std::string(kEnd) + kDel,
       {"aaaa bbbb cccc dddd ", "eeee ffff\n"}, 10, 1},
      {"backspace in column 1 joins the previous line",
       {"one\n", "two\n"}, std::string(kDown) + "\x7f", {"one two\n"}, 4, 1},
      {"backspace in column 1 of the first line does nothing", {"one\n"}, "\x7f", {"one\n"}, 1, 1},
      {"deleting on an empty last line does nothing", {"one\n", "\n"}, std::string(kDown) + kDel,
       {"one\n", "\n"}, 1, 2},
      {"deleting on an empty line removes it", {"\n", "two\n"}, kDel, {"two\n"}, 1, 1},
      {"overwrite mode replaces, but not the line feed",
       {"abc\n"}, std::string("\x1b[2~") + "xyzw" + "\x1b[2~", {"xyzw\n"}, 5, 1},
      {"killword on the last word joins the next line",
       {"one two\n", "three\n"}, repeat(kRight, 4) + "\x14", {"one three\n"}, 5, 1},
      {"deleol removes the line feed too", {"one two\n", "three\n"}, repeat(kRight, 3) + "\x1bk",
       {"one", "three\n"}, 4, 1},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.what);
    set_text(c.before);
    // editmsg gives 1 for a saved text and -1 for an aborted one.
    EXPECT_EQ(edit(c.keys), 1);
    EXPECT_EQ(lines(), c.after);
    EXPECT_EQ(ed.x, c.x);
    EXPECT_EQ(ed.currline, c.line);
  }
}

// The text is left null here, as for a message just begun; the editor supplies the one line that
// it needs to stand on.
TEST_F(Editor, NewMessageStartsWithOneLineFeedAndShowsTheStatusField) {
  Type(kAltS);
  EXPECT_EQ(editmsg(msg, 0), 1);
  EXPECT_EQ(lines(), std::vector<std::string>{"\n"});
  EXPECT_EQ(Row(23, 63, 79), "| X: 001  Y: 001 ");
  EXPECT_EQ(Row(5, 75, 77), "---");  // the insert indicator is taken away at the end
}

TEST_F(Editor, TextIsDrawnBelowTheHeaderWithQuotesInTheirColour) {
  set_text({"Hello\n", " AB> quoted\n"});
  Type(std::string("x") + kAltS);
  editmsg(msg, 0);
  // Text row r is drawn on screen row r + edminy. With edminy at 5, the first line is on row 6 and
  // the 17 text rows end on row 22.
  EXPECT_EQ(Row(6, 0, 9), "xHello    ");
  EXPECT_EQ(Row(7, 0, 11), " AB> quoted ");
  EXPECT_EQ(Attr(7, 1), cm[MainQuote]);
  EXPECT_EQ(Attr(6, 1), cm[MainNorm]);
}

// Enter putting a line in and Backspace or Del taking one out shift the rows
// below on the terminal (a scroll region) instead of drawing them again; the
// screen copy then shows the text as drawing it afresh would.
TEST_F(Editor, PuttingInAndTakingOutLinesShiftsTheRowsBelow) {
  // Eighteen lines for 17 text rows, so a line taken out must bring "20" into the bottom row. The
  // third line is soft and "seventeenseven" does not fit behind it, so the two make a paragraph of
  // two rows.
  const std::vector<std::string> text = {"one\n", "two\n", "three four five ", "seventeenseven\n", "\n",
                                         "eight\n", "nine\n", "ten\n", "eleven\n", "twelve\n",
                                         "13\n", "14\n", "15\n", "16\n", "17\n", "18\n", "19\n", "20\n"};
  const std::string down2 = repeat(kDown, 2), down5 = repeat(kDown, 5);
  struct {
    const char* what;
    std::string keys;
    const char* region;  // the scroll sent
  } cases[] = {
      {"Enter at the start of a line", std::string(kDown) + "\r", "\x1b[9;23r\x1b[T"},
      {"Enter in the middle of a line", std::string(kDown) + kRight + "\r", "\x1b[9;23r\x1b[T"},
      {"Enter in a paragraph", down2 + repeat(kRight, 6) + "\r", "\x1b[11;23r\x1b[T"},
      {"Backspace joining two lines", std::string(kDown) + "\x7f", "\x1b[8;23r\x1b[S"},
      {"Backspace after an empty line", down5 + "\x7f", "\x1b[11;23r\x1b[S"},
      {"Del at the end of a line", std::string(kEnd) + kDel, "\x1b[8;23r\x1b[S"},
  };
  for (const auto& c : cases) {
    set_text(text);
    // The first two cases expect the same bytes, so output left from one would let the next pass
    // without any scroll.
    io.output.clear();
    edit(c.keys);
    EXPECT_NE(io.output.find(c.region), std::string::npos) << c.what << ": " << io.output;
    const std::vector<std::string> now = lines();
    // The expected row is built from the text alone: the line without its line feed, padded to 80
    // columns, and blank where the text has ended. A row shifted wrongly or not filled in
    // afterwards shows up here.
    for (int row = 6; row <= 22; ++row) {
      std::string want = size_t(row - 6) < now.size() ? now[size_t(row - 6)] : "";
      if (!want.empty() && want.back() == '\n') want.pop_back();
      want.resize(80, ' ');
      EXPECT_EQ(Row(row), want) << c.what << ", row " << row;
    }
  }
}

TEST_F(Editor, EscapeAsksAndAbortsWithoutTouchingTheText) {
  // SetUp turns the questions off; with this on, Escape asks before it aborts.
  switch_vars.Confirm = 1;
  set_text({"keep\n"});
  // Escape, then Right and Left (the second Escape begins the Right key, so
  // the first is not read as Alt), then Enter on "Yes".
  Type("x\x1b\x1b[C\x1b[D\r");
  EXPECT_EQ(editmsg(msg, 0), -1);
  EXPECT_EQ(lines(), std::vector<std::string>{"xkeep\n"});  // the caller drops the text
}

TEST_F(Editor, TabStopsFollowTabSize) {
  for (auto [start, end] : {std::pair{1, 5}, {4, 9}, {5, 9}}) {
    SCOPED_TRACE(start);
    set_text({"\n"});
    // Typing start - 1 characters puts the cursor in column `start`, as columns count from 1. For
    // 5, four characters are typed and the tab then goes on to column 9.
    edit(repeat("x", start - 1) + "\t");
    EXPECT_EQ(ed.x, end);
  }
}

TEST_F(Editor, AnchorMarksARunAndAnAnchorOnAMarkedLineStartsAgain) {
  set_text({"1\n", "2\n", "3\n", "4\n", "5\n", "6\n"});
  // The literal is split after \x1b because a hex escape takes in every hex digit that follows:
  // "\x1ba" would be a single character code and not Escape and "a". The same goes for the keys
  // written with "c", "e" and "1".
  edit(std::string(kDown) + "\x1b" "a" + repeat(kDown, 3) + "\x1b" "a");
  EXPECT_EQ(marks(), (std::vector<bool>{false, true, true, true, true, false}));
  edit(repeat(kDown, 2) + "\x1b" "a");
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, false, false, false}));
  // A second anchor above the block marks from there down to it.
  edit(std::string(kDown) + "\x1b" "a" + repeat(kDown, 3) + "\x1b" "a" + kUp + kUp + kUp + kUp + "\x1b" "a");
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, true, true, true, false}));
}

TEST_F(Editor, CutAndPaste) {
  set_text({"1\n", "2\n", "3\n", "4\n"});
  // Mark 2 and 3, cut them, move to the last line, paste twice.
  edit(std::string(kDown) + "\x1b" "a" + kDown + "\x1b" "a" + "\x1b" "c" + kDown + kDown + "\x1bp\x1bp");
  // After the cut the cursor is on "4", the last line, where the Downs have nowhere to go. Paste
  // puts the lines below the cursor's line, and pasting twice shows that the clipboard keeps its
  // lines.
  EXPECT_EQ(lines(), (std::vector<std::string>{"1\n", "4\n", "2\n", "3\n", "2\n", "3\n"}));
  EXPECT_EQ(marks(), std::vector<bool>(6, false));
}

TEST_F(Editor, CuttingTheWholeTextLeavesOneEmptyLine) {
  set_text({"1\n", "2\n"});
  edit(std::string("\x1b" "a") + kDown + "\x1b" "a" + "\x1b" "c");
  EXPECT_EQ(lines(), std::vector<std::string>{"\n"});
  // The empty line left by the cut stays, since the paste goes in below it.
  edit("\x1bp");
  EXPECT_EQ(lines(), (std::vector<std::string>{"\n", "1\n", "2\n"}));
}

TEST_F(Editor, CutWithoutABlockChangesNothing) {
  set_text({"1\n", "2\n"});
  // The cut must not fill the clipboard either: the paste that follows would then show it.
  edit("\x1b" "c\x1bp");
  EXPECT_EQ(lines(), (std::vector<std::string>{"1\n", "2\n"}));
}

TEST_F(Editor, UndeleteKeepsTheNewest31Lines) {
  std::vector<std::string> text;
  // With 33 lines, 32 deletions leave "33" standing. The queue holds 31 lines, so the last of the
  // 32 undeletes finds it empty and does nothing.
  for (int i = 1; i <= 33; ++i) text.push_back(std::to_string(i) + "\n");
  set_text(text);
  edit(repeat("\x19", 32) + repeat("\x15", 32));
  // Line 1 went first and fell off the queue; 2..32 come back, newest first
  // each above the last, so in their old order.
  std::vector<std::string> want;
  for (int i = 2; i <= 33; ++i) want.push_back(std::to_string(i) + "\n");
  EXPECT_EQ(lines(), want);
}

TEST_F(Editor, DeletingTheOnlyLineAndUndeletingIt) {
  set_text({"only\n"});
  edit("\x19");
  EXPECT_EQ(lines(), std::vector<std::string>{"\n"});
  edit("\x15");
  // Undelete puts the line above the cursor's line, so the empty line that took its place remains
  // below.
  EXPECT_EQ(lines(), (std::vector<std::string>{"only\n", "\n"}));
}

TEST_F(Editor, QueueAndClipboardOutliveTheRun) {
  set_text({"a\n", "b\n"});
  // One anchor without a second marks its own line, which is enough for the cut.
  edit("\x19\x1b" "a\x1b" "c");  // delete "a"; cut "b"
  // The first text is freed here; the deleted and the cut line must not be part of it any more.
  set_text({"x\n"});
  edit("\x15\x1bp");
  EXPECT_EQ(lines(), (std::vector<std::string>{"a\n", "b\n", "x\n"}));
}

TEST_F(Editor, ChopQuoteCutsQuotesAfterTheLastOwnLineButKeepsTheTemplate) {
  switch_vars.ChopQuote = 1;
  set_text({" AB> q1\n", "mine\n", " AB> q2\n", " AB> q3\n", "-- sig\n"});
  // Flags the fifth line, "-- sig", as part of the template. It then neither counts as a line of
  // the user's own, which would protect the quotes above it, nor gets cut with them.
  msg.text->next->next->next->next->flags |= LINE_TEMPLATE;
  Type(kAltS);
  // Quotes are cut only when both the switch is set and the second argument asks for it; the run
  // further down leaves the switch on and passes 0.
  editmsg(msg, 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{" AB> q1\n", "mine\n", "-- sig\n"}));
  set_text({" AB> q1\n", "mine\n", " AB> q2\n"});
  Type(kAltS);
  editmsg(msg, 0);  // not asked to chop
  EXPECT_EQ(lines().size(), 3u);
}

TEST_F(Editor, ChopQuoteKeepsAQuoteThatATemplateLineFollowsAtOnce) {
  // Written above the greeting: the template's attribution line follows the
  // own line directly, so there is no unused quote to cut.
  switch_vars.ChopQuote = 1;
  set_text({"Hello Bob!\n", "\n", " Bob wrote:\n", " BS> q1\n", "\n", "Regards,\n"});
  // Everything but the quote is flagged, including the greeting. Typing in front of the greeting
  // is what makes that line the user's own.
  for (TextLine* l = msg.text; l; l = l->next)
    if (l->text.rfind(" BS>", 0) != 0) l->flags |= LINE_TEMPLATE;
  Type(std::string("\rtyped ") + kAltS);
  editmsg(msg, 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"\n", "typed Hello Bob!\n", "\n", " Bob wrote:\n", " BS> q1\n",
                                               "\n", "Regards,\n"}));
}

TEST_F(Editor, PagingAndLineMovesKeepTheLineCount) {
  std::vector<std::string> text;
  for (int i = 1; i <= 60; ++i) text.push_back("line " + std::to_string(i) + "\n");
  set_text(text);
  edit("\x1b[6~\x1b[6~");  // two pages of 16 lines
  EXPECT_EQ(ed.currline, 33);
  EXPECT_EQ(Row(6, 0, 6), "line 33");
  edit(repeat(kDown, 20) + "\x1b[1;5F");  // Ctrl-End: the last line on the top row
  EXPECT_EQ(ed.currline, 60);
  EXPECT_EQ(Row(6, 0, 6), "line 60");
  edit(repeat(kDown, 17) + "x");  // scrolling down the bottom row
  EXPECT_EQ(msg.text->next->next->next->next->next->next->next->next->next->next->next->next->next->next->next->next->next->text, "xline 18\n");
  EXPECT_EQ(Row(22, 0, 8), "xline 18 ");
}

TEST_F(Editor, WordMovesStopOnWordStarts) {
  set_text({"one two\n", "  three\n"});
  // The first move stops on "two" in column 5. The second crosses the line feed and the two
  // leading blanks and stops on "three" in column 3.
  edit("\x1b[1;5C\x1b[1;5C");  // Ctrl-Right twice
  EXPECT_EQ(ed.currline, 2);
  EXPECT_EQ(ed.x, 3);
  edit(std::string("\x1b[1;5C\x1b[1;5C") + "\x1b[1;5D");  // and back one word
  EXPECT_EQ(ed.currline, 1);
  EXPECT_EQ(ed.x, 5);
}

// Moves over lines that mix wide characters, combining marks and ASCII: the
// cursor always ends on the first column of a character.
TEST_F(Editor, TheCursorStandsOnlyOnTheFirstColumnOfACharacter) {
  const std::string kLeft = "\x1b[D", kCtrlRight = "\x1b[1;5C", kCtrlLeft = "\x1b[1;5D";
  const std::string kUp = Editor_kUp, kDown = Editor_kDown, kEnd = Editor_kEnd;
  TTSetUtf8(true);  // typed characters arrive as UTF-8
  msg.charset = "UTF-8";
  // The columns are a 1, b 2, the wide character 3 and 4, e with its marks 5, the second wide one
  // 6 and 7, and the line feed 8. Four Rights therefore go 2, 3, 5, 6, and End with two Lefts goes
  // 8, 6, 5.
  const std::string mixed = "ab\u6f22e\u0301\u0302\u5b57\n";  // a b, wide, e with two marks, wide
  // Where a move would land on the second half of a wide character, the cursor goes back to its
  // first column. In the margin case the character covers columns 19 and 20, so End held at 20
  // ends on 19.
  const TypingCase cases[] = {
      {"right steps over a wide character and a letter with its marks", {mixed}, repeat(kRight, 4), {mixed}, 6, 1},
      {"left steps back a character at a time", {mixed}, kEnd + repeat(kLeft, 2), {mixed}, 5, 1},
      {"down from column 4 into a line of wide characters lands on column 3",
       {"abcd\n", "\u6f22\u5b57\u6f22\u5b57\n"}, repeat(kRight, 3) + kDown, {}, 3, 2},
      {"up likewise", {"\u6f22\u5b57\u6f22\u5b57\n", "abcd\n"}, kDown + repeat(kRight, 3) + kUp, {}, 3, 1},
      {"down past the end of a line with marks goes to its line feed",
       {"abcdefg\n", "e\u0301\u0301x\n"}, kEnd + kDown, {}, 3, 2},
      {"end held at the margin inside a wide character",
       {std::string(18, 'a') + "\u6f22b"}, kEnd, {}, 19, 1},
      {"home after end", {mixed}, kEnd + kHome, {mixed}, 1, 1},
      {"word right and word left over wide words",
       {"\u6f22\u5b57 \u8a9e ab\n"}, kCtrlRight + kCtrlRight + kCtrlLeft, {}, 6, 1},
      {"word left onto the wide last character of a soft line",
       {"ab \u6f22\u5b57", "cd\n"}, kDown + kCtrlLeft, {}, 4, 1},
      {"backspace deletes a character at a time", {"\u6f22\u5b57ab\n"}, kEnd + repeat("\x7f", 3),
       {"\u6f22\n"}, 3, 1},
      {"tab after a wide character", {"\n"}, "\u6f22\t", {"\u6f22  \n"}, 5, 1},
      {"overwriting a wide character with a narrow one", {"\u6f22\u5b57\n"}, "\x1b[2~x\x1b[2~",
       {"x\u5b57\n"}, 2, 1},
      {"a word with wide characters wrapped while typing keeps the cursor behind it",
       {"aaaa bbbb cccc \u6f22\u5b57\n"}, kEnd + "xy", {"aaaa bbbb cccc ", "\u6f22\u5b57xy\n"}, 7, 2},
      {"typing a wide character in front of a word that wraps",
       {"aaaa bbbb cccc dd\u5b57\n"}, kEnd + kLeft + "\u6f22",
       {"aaaa bbbb cccc ", "dd\u6f22\u5b57\n"}, 5, 2},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.what);
    set_text(c.before);
    EXPECT_EQ(edit(c.keys), 1);
    // An empty list means that the case checks the cursor alone.
    if (!c.after.empty()) {
      EXPECT_EQ(lines(), c.after);
    }
    EXPECT_EQ(ed.x, c.x);
    EXPECT_EQ(ed.currline, c.line);
  }
}

TEST_F(Editor, ACharacterTheMessagesSetLacksIsRefusedWithANoteUntilTheNextKey) {
  TTSetUtf8(true);
  msg.charset = "CP866";
  // Row 5 lies just above the text area and is where the note appears, so it is given known
  // contents that must come back.
  WWriteStr(0, 5, 7, std::string(60, '-') + " 2:250/100");  // a divider row with an address
  const std::string divider = Row(5, 0, 70);
  set_text({"\n"});
  io.output.clear();
  edit("\u0416\u00E9");
  // The note is gone from the screen copy by the time the run ends, so it is looked for in the
  // bytes sent.
  EXPECT_NE(io.output.find(" Cannot store \"\u00E9\" in CP866 "), std::string::npos);
  EXPECT_EQ(lines(), std::vector<std::string>{"\u0416\n"});
  EXPECT_EQ(Row(5, 0, 70), divider);  // Alt-S took the note away
}

TEST_F(Editor, RebindingByName) {
  // 0x2500 is the code for Alt-K, the key typed further down as Escape and "k".
  EXPECT_EQ(e_assignkey(0x2500, "deleol"), 1);
  EXPECT_EQ(e_getbind(0x2500), "deleol");
  EXPECT_EQ(e_assignkey(0x01, "delline please"), 1);  // prefix match
  EXPECT_EQ(e_getbind(0x01), "delline");
  // An unknown name is refused and the key keeps what it had, here nothing.
  EXPECT_EQ(e_assignkey(0x02, "nothing"), 0);
  EXPECT_EQ(e_getbind(0x02), std::nullopt);
  EXPECT_EQ(e_getbind(0x04), std::nullopt);  // Ctrl-D has no name
  // Binding "null" takes the command off the key, so Alt-K leaves the text as it is below.
  EXPECT_EQ(e_assignkey(0x2500, "null"), 1);
  set_text({"abc\n"});
  edit("\x1bk");
  EXPECT_EQ(lines(), std::vector<std::string>{"abc\n"});
  EXPECT_EQ(e_getlabels(0), "backspace");
  // The command table has 39 entries, so 38 is the last valid index and 39 gives no name.
  EXPECT_EQ(e_getlabels(37), "setup");
  EXPECT_EQ(e_getlabels(38), "spell");
  EXPECT_EQ(e_getlabels(39), std::nullopt);
}

TEST_F(Editor, EditKeyLinesReadBeforeStartUpAreBoundWhenTheEditorRegisters) {
  // Bindings still waiting from elsewhere would be applied too when the editor registers.
  clear_pending_key_bindings();
  bind_key(KeyTable::editor, 0x2500, "null");
  bind_key(KeyTable::editor, 0x0B, "deleol");  // Ctrl-K
  editor_register_keys();
  EXPECT_EQ(e_getbind(0x2500), "null");
  EXPECT_EQ(e_getbind(0x0B), "deleol");
  // The hook and the waiting list belong to the whole program, so both are emptied again for the
  // tests that follow.
  set_key_binding_hook(KeyTable::editor, nullptr);
  clear_pending_key_bindings();
}

TEST_F(Editor, HeaderFormEditsACopyAndEscapeCancels) {
  // Static so that the lambda can count without a capture; it therefore has to be set to 0 for
  // each part.
  static int calls = 0;
  calls = 0;
  editor_seams.EditHeader = [](MessageRecord& m) {
    m.subject = "changed";
    return ++calls == 1 ? 27 : 13;  // Escape first, then accepted
  };
  switch_vars.Confirm = 1;
  msg.subject = "old";
  set_text({"text\n"});
  // The first form returns Escape, the question is answered with No, and the second form is
  // accepted, which makes two calls and a changed subject.
  edit(std::string("\x1b" "e") + "\x1b[C\r");  // Cancel? -> No: the form again
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(msg.subject, "changed");
  EXPECT_EQ(lines(), std::vector<std::string>{"text\n"});
  calls = 0;
  msg.subject = "old";
  edit(std::string("\x1b" "e") + "\r");  // Cancel? -> Yes
  // The form did write "changed", but into a copy that is dropped on Yes.
  EXPECT_EQ(msg.subject, "old");
  editor_seams.EditHeader = nullptr;
}

TEST_F(Editor, ShellEscapeAndSystemCommandRunTheCommandProcessor) {
  string_vars.comspec = "/bin/sh";
  set_text({"text\n"});
  // Alt-1, the command, Enter; then Enter on the answer box.
  ::testing::internal::CaptureStderr();
  edit("\x1b" "1exit 3\r\r");
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(io.output.find("System command returned 3"), std::string::npos);
  EXPECT_EQ(Row(6, 0, 4), "text ");  // the window over the screen is gone again
  // An interactive shell would wait for input. This program ends at once, so the run goes on
  // without anyone typing "exit".
  string_vars.comspec = "/bin/true";
  ::testing::internal::CaptureStderr();
  edit("\x1bo");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nEnter the command \"exit\" to return to Tumek/UNX.\n");
  EXPECT_EQ(lines(), std::vector<std::string>{"text\n"});
}

class EditorFiles : public Editor {
 protected:
  void SetUp() override {
    Editor::SetUp();
    // The process id keeps test programs running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tumek-editor-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    Editor::TearDown();
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(EditorFiles, ExportWithoutBlockOrClipboardWritesTheWholeText) {
  const fs::path out = dir_ / "out.txt";
  string_vars.outfile = out.string();
  set_text({"one ", "two\n", "\x01" "MSGID: 1\n", "three\n"});
  edit("\x1bw\r");  // no question; the name prompt is filled in
  // The soft line "one " is written as a line of its own, and the line starting with the \x01 byte
  // is left out.
  EXPECT_EQ(slurp(out), "one \ntwo\nthree\n");
}

TEST_F(EditorFiles, ExportOfTheBlockAndAppend) {
  const fs::path out = dir_ / "out.txt";
  // The leading "+" is not part of the name: it asks for the text to be added to the file's end.
  string_vars.outfile = "+" + out.string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // editor opens the file.
  std::ofstream(out) << "before\n";
  set_text({"1\n", "2\n", "3\n"});
  // Mark line 2, export: "Block" is the first button.
  edit(std::string(kDown) + "\x1b" "a" + "\x1bw\r\r");
  EXPECT_EQ(slurp(out), "before\n2\n");
  EXPECT_EQ(lines().size(), 3u);
}

TEST_F(EditorFiles, ImportPutsTheFileAboveTheCursorLineFramed) {
  // Frames the imported text with two lines that carry the file's name in capitals. The carriage
  // return is dropped, and the long line is wrapped at the margin like typed text.
  switch_vars.ImportFN = 1;
  const fs::path in = dir_ / "notes.txt";
  std::ofstream(in, std::ios::binary) << "first\r\nsecond line that is too long\n";
  set_text({"mine\n"});
  edit("\x1bi" + in.string() + "\r");
  EXPECT_EQ(lines(), (std::vector<std::string>{"   ----- NOTES.TXT begins -----\n", "first\n",
                                               "second line that is ", "too long\n",
                                               "   ----- NOTES.TXT ends -----\n", "mine\n"}));
}

// An imported file enters as text: UTF-8 as it is, other bytes in the
// message's set, the control bytes of a binary file left out.
TEST_F(EditorFiles, ImportDecodesTheFileForTheMessage) {
  // The first two cases give the same line from different bytes: those that form valid UTF-8 are
  // taken as such even though the message is in Latin-1, the others are read in the message's set.
  // The binary case passes its length, 9, because the string would otherwise end at the zero byte.
  const struct {
    const char* what;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n", "Gr\u00FC\u00DFe aus K\u00F6ln\n"},
      {"Latin-1", "Gr\xFC\xDF" "e aus K\xF6ln\n", "Gr\u00FC\u00DFe aus K\u00F6ln\n"},
      {"binary", std::string("\x1B[1mA\x00\x07\xE9\n", 9), "[1mA\u00E9\n"},
  };
  msg.charset = "LATIN-1";
  switch_vars.ImportFN = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path in = dir_ / "in.txt";
    std::ofstream(in, std::ios::binary) << c.bytes;
    set_text({"mine\n"});
    edit("\x1bi" + in.string() + "\r");
    EXPECT_EQ(lines(), (std::vector<std::string>{c.line, "mine\n"}));
  }
}

// Ctrl-D decodes from the text being edited: after Alt-C the reader no
// longer holds the message.
TEST_F(Editor, UudecodeTakesTheTextBeingEdited) {
  static std::vector<std::string> seen;
  seen.clear();
  editor_seams.uudecode = [](const TextLine* text) {
    for (; text; text = text->next) seen.push_back(text->text);
  };
  set_text({"begin 644 a.txt\n", "end\n"});
  edit("\x04");
  // The decoder is handed the head of the edited list, so it sees each line in order.
  EXPECT_EQ(seen, lines());
  editor_seams.uudecode = nullptr;
}

TEST_F(EditorFiles, ImportOfAMissingFileChangesNothing) {
  set_text({"mine\n"});
  edit("\x1bi" + (dir_ / "none").string() + "\r" + "\r");  // the box that says so, then Ok
  EXPECT_EQ(lines(), std::vector<std::string>{"mine\n"});
}

TEST_F(EditorFiles, RecoveryFilesNeverReplaceEachOther) {
  set_text({"para ", "one\n", "two\n"});
  // No editor run takes place here: the three fields are set by hand to what the save reads.
  ed.msgtop = ed.current = msg.text;
  ed.line_buf = "PARA ";  // the buffer is newer than its line
  const std::string a = save_recovery_file(dir_.string());
  const std::string b = save_recovery_file(dir_.string());
  // Done before the ASSERT lines, because a failing one leaves the test at once and `ed` would
  // keep pointing into this test's text.
  ed.msgtop = ed.current = nullptr;
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // The buffer's "PARA " replaces the line's own text. Unlike in an export, the soft line is
  // joined with the next, so the paragraph comes out as one line.
  EXPECT_EQ(slurp(a), "PARA \none\ntwo\n");
  EXPECT_EQ(slurp(b), slurp(a));
  // The file holds a private message, so the group may not read it.
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::group_read, fs::perms::none);
}

TEST_F(EditorFiles, FatalErrorSavesTheTextAndSaysWhere) {
  string_vars.swap_path = dir_.string();
  set_text({"precious words\n"});
  ed.msgtop = ed.current = msg.text;
  ed.line_buf = msg.text->text;
  // ed_error ends the program, so it runs in a child process, whose exit code and error output are
  // checked. The name ends in 1 because the directory is empty at that point.
  EXPECT_EXIT(ed_error("EdPutLine", "illegal coordinates - y = %d!", 99), ::testing::ExitedWithCode(255),
              "Error! function EdPutLine: illegal coordinates - y = 99!\nThe message being written "
              "was saved in .*tumek-recovered-1.txt");
  ed.msgtop = ed.current = nullptr;
  // The settings outlive the test, and the directory named here is about to be removed.
  string_vars.swap_path.reset();
}

}  // namespace
}  // namespace tumek

