#include "screen/ansi.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "screen/cp437.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

using testing::ScreenTest;

class Driver : public ScreenTest {};

// Drawing only changes the copies; an update sends the difference. The
// cursor goes where it was put last, by the shortest sequence.
TEST_F(Driver, CursorMovesAreTheShortest) {
  struct {
    int row, col;
    const char* sent;
  } cases[] = {
      {0, 0, "\x1b[H"},       {5, 0, "\r"},          {6, 0, "\r\n"},       {5, 9, "\x1b[4C"},
      {5, 2, "\x1b[3D"},      {20, 40, "\x1b[21;41H"}, {7, 5, "\x1b[2B"},  {3, 5, "\x1b[2A"},
      {5, 70, "\x1b[65C"},    {5, 5, ""},
  };
  for (auto& c : cases) {
    TTgotoxy(5, 5);
    TTFlush();
    io.output.clear();
    TTgotoxy(c.row, c.col);
    TTFlush();
    EXPECT_EQ(io.output, c.sent) << c.row << "," << c.col;
    int r = -1, col = -1;
    TTgetxy(&r, &col);
    EXPECT_EQ(r, c.row);
    EXPECT_EQ(col, c.col);
  }
}

TEST_F(Driver, ColourIsOneSgrWithForegroundBackgroundAndIntensity) {
  struct {
    int attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},    // white on black
      {0x1F, "\x1b[0;1;37;44m"},  // bright white on blue
      {0x30, "\x1b[0;30;46m"},    // black on cyan
      {0x0B, "\x1b[0;1;36;40m"},  // bright cyan
      {0x4E, "\x1b[0;1;33;41m"},  // yellow on red
      {0x8C, "\x1b[0;1;5;31;40m"},  // blinking bright red
  };
  for (auto& c : cases) {
    Cell before = MakeCell('x', c.attr == 0x07 ? 0x70 : 0x07);  // make the next one a change
    TTWriteStr(&before, 1, 1, 1);
    TTFlush();
    io.output.clear();
    Cell cell = MakeCell('y', uint8_t(c.attr));
    TTWriteStr(&cell, 1, 1, 1);
    TTFlush();
    EXPECT_EQ(io.output, std::string("\x1b[D") + c.sgr + "y") << std::hex << c.attr;
  }
}

TEST_F(Driver, ColourIsSentOnlyWhenItChanges) {
  Cell cells[3] = {MakeCell('a', 0x1F), MakeCell('b', 0x1F), MakeCell('c', 0x1F)};
  TTWriteStr(cells, 3, 2, 2);
  TTWriteStr(cells, 3, 3, 2);
  TTFlush();
  EXPECT_EQ(std::count(io.output.begin(), io.output.end(), 'm'), 1) << io.output;
  EXPECT_NE(io.output.find("abc"), std::string::npos);
}

// Only cells that differ from what the terminal shows are sent, in one
// write per update; rewriting the same text sends nothing.
TEST_F(Driver, UpdateSendsOnlyChangedCellsInOneWrite) {
  TTScolor(0x07);
  TTStrWr("Line 1234 of a long message", 7, 0);
  TTStrWr("Line 1235 of a long message", 8, 0);
  TTFlush();
  io.output.clear();
  io.writes = 0;
  TTStrWr("Line 1251 of a long message", 7, 0);
  TTStrWr("Line 1235 of a long message", 8, 0);
  TTFlush();
  EXPECT_EQ(io.writes, 1);
  EXPECT_EQ(io.output, "\x1b[8;8H51\x1b[9;28H") << "the two digits, then the cursor";
  io.output.clear();
  TTStrWr("Line 1251 of a long message", 7, 0);
  TTFlush();
  EXPECT_EQ(io.output, "\x1b[A") << "only the cursor moves";
  // Blanks to the end of the row are one erase.
  TTStrWr(std::string(53, ' '), 7, 27);
  TTStrWr(std::string(27, ' '), 7, 0);
  io.output.clear();
  TTFlush();
  EXPECT_EQ(io.output, "\r\x1b[K\x1b[27C") << io.output;
}

// A scroll of whole rows moves what the terminal shows with a scroll
// region; only the uncovered row is sent.
TEST_F(Driver, ScrollOfWholeRowsUsesTheScrollRegion) {
  TTScolor(0x07);
  for (int r = 6; r <= 22; ++r) TTStrWr("row " + std::to_string(r), r, 0);
  TTFlush();
  io.output.clear();
  TTScroll(0, 6, 79, 22, 1, 1);
  TTStrWr("new", 22, 0);
  TTFlush();
  EXPECT_EQ(io.output.find("row"), std::string::npos) << "moved rows are not sent again";
  EXPECT_EQ(io.output.rfind("\x1b[7;23r\x1b[S\x1b[r", 0), 0u) << io.output;
  EXPECT_NE(io.output.find("new"), std::string::npos);
  EXPECT_EQ(Row(6, 0, 5), "row 7 ");
}

TEST_F(Driver, ReadStrGivesBackWrittenCells) {
  Cell cells[4] = {MakeCell(U'\u00E9', 0x1E), MakeCell(U'\u0416', 0x07), MakeCell(0x01, 0x70),
                   MakeCell('z', 0x0B)};
  TTWriteStr(cells, 4, 23, 76);
  Cell back[4];
  TTReadStr(back, 4, 23, 76);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], cells[i]) << i;
}

TEST_F(Driver, CellsOffTheScreenAreNeitherKeptNorSent) {
  Cell cells[4] = {MakeCell('a', 7), MakeCell('b', 7), MakeCell('c', 7), MakeCell('d', 7)};
  TTWriteStr(cells, 4, 5, -2);
  TTWriteStr(cells, 4, 6, 78);
  TTWriteStr(cells, 4, 24, 0);
  TTgotoxy(0, 0);
  TTFlush();
  EXPECT_EQ(Row(5, 0, 2), "cd ");
  EXPECT_EQ(Row(6, 77, 79), " ab");
  EXPECT_EQ(io.output.find('-'), std::string::npos) << "no negative positions";
  EXPECT_EQ(io.output.find("[25"), std::string::npos) << "no row below the screen";
  EXPECT_NE(io.output.find("\x1b[6Hcd"), std::string::npos) << io.output;
}

TEST_F(Driver, ControlBytesOfCellsAreNeverSentAsControls) {
  const uint8_t nasty[] = {0x07, 0x08, 0x0A, 0x0D, 0x1B, 0x7F, 0x9B, 0x00};
  for (bool utf8 : {false, true}) {
    TTSetUtf8(utf8);
    io.output.clear();
    std::vector<Cell> cells;
    for (uint8_t b : nasty) cells.push_back(MakeCell(b, 0x07));
    // Not from column 0: a move there may be a carriage return.
    TTWriteStr(cells.data(), int(cells.size()), 3, 5);
    TTStrWr(std::string(reinterpret_cast<const char*>(nasty), sizeof nasty), 4, 5);
    TTFlush();
    // Strip our own escape sequences; nothing below 32 may remain.
    std::string rest;
    for (size_t i = 0; i < io.output.size(); ++i) {
      if (io.output[i] == '\x1b') {
        while (i < io.output.size() && !isalpha(static_cast<unsigned char>(io.output[i]))) ++i;
        continue;
      }
      rest += io.output[i];
    }
    for (unsigned char c : rest) EXPECT_GE(c, 32) << "utf8=" << utf8;
    EXPECT_EQ(rest.find("\xC2\x9B"), std::string::npos) << "no C1 control in UTF-8 either";
    if (!utf8) {
      EXPECT_EQ(rest, "??????? ??????? ") << rest;
    }
  }
  // The copy keeps the control characters themselves; the byte that is
  // not UTF-8 became its CP437 character.
  EXPECT_EQ(Row(4, 5, 12), std::string("\x07\x08\x0A\x0D\x1B\x7F\u00A2") + '\0');
}

TEST_F(Driver, ControlsAndBytesThatAreNotUtf8ShowAsCp437Glyphs) {
  TTSetUtf8(true);
  TTStrWr("\xC9\xCD\x01\x82", 0, 0);
  TTFlush();
  EXPECT_NE(io.output.find("\u2554\u2550\u263A\u00E9"), std::string::npos);
  EXPECT_EQ(Row(0, 0, 3), "\u2554\u2550\x01\u00E9");
}

TEST_F(Driver, WideCharactersTakeTwoColumnsAndAreNeverHalved) {
  TTSetUtf8(true);
  TTScolor(0x07);
  TTStrWr("a\u4E2D\u6587b", 0, 0);
  TTFlush();
  EXPECT_EQ(Row(0, 0, 6), "a\u4E2D\u6587b ");
  EXPECT_NE(io.output.find("a\u4E2D\u6587b"), std::string::npos) << "no move between them";
  // Over the tail of the first: its head is blanked as well.
  TTStrWr("x", 0, 2);
  EXPECT_EQ(Row(0, 0, 6), "a x\u6587b ");
  // Over the head of the second: its tail is blanked.
  TTStrWr("y", 0, 3);
  EXPECT_EQ(Row(0, 0, 6), "a xy b ");
  // At the right edge there is no room for it.
  TTStrWr("\u4E2D", 1, 79);
  TTFlush();
  EXPECT_EQ(Row(1, 79, 79), " ");
  EXPECT_EQ(io.output.find("\x1b[2;80H\u4E2D"), std::string::npos);
  // Copying cells back keeps head and tail together; a lone tail is a blank.
  std::vector<Cell> cells;
  TextCells("\u4E2Dz", 0x07, cells);
  TTWriteStr(cells.data(), int(cells.size()), 2, 0);
  TTWriteStr(cells.data() + 1, 2, 3, 0);
  EXPECT_EQ(Row(2, 0, 2), "\u4E2Dz");
  EXPECT_EQ(Row(3, 0, 1), " z");
}

TEST_F(Driver, CombiningMarksAreSentWithTheirLetter) {
  TTSetUtf8(true);
  TTStrWr("e\u0301!", 0, 0);
  TTFlush();
  EXPECT_NE(io.output.find("e\u0301!"), std::string::npos);
  EXPECT_EQ(Row(0, 0, 1), "e\u0301!");
  TTSetUtf8(false);
  io.output.clear();
  TTStrWr("e\u0301\u4E2D", 1, 0);
  TTFlush();
  EXPECT_NE(io.output.find("e??"), std::string::npos) << "a wide one is \"?\" in both columns";
}

TEST_F(Driver, ScrollingAndRepaintKeepWideCharactersWhole) {
  TTSetUtf8(true);
  TTStrWr("\u4E2D\u6587", 5, 10);
  TTScroll(0, 4, 79, 6, 1, 1);
  EXPECT_EQ(Row(4, 10, 13), "\u4E2D\u6587");
  // A rectangle whose edge cuts one leaves a blank, not half of it.
  TTScroll(11, 3, 79, 4, 1, 1);
  EXPECT_EQ(Row(3, 10, 13), "  \u6587");
  EXPECT_EQ(Row(4, 10, 13), "    ");
  TTFlush();
  io.output.clear();
  TTRepaint();
  EXPECT_NE(io.output.find("\u6587"), std::string::npos);
  EXPECT_EQ(io.output.find("\u4E2D"), std::string::npos);
}

TEST_F(Driver, TerminalInAnotherSetGetsTheNearestCharacters) {
  TTSetCodeset("ISO-8859-1");
  EXPECT_FALSE(TTUtf8());
  TTStrWr("\u00E9\u4E2D\u0416", 0, 0);
  TTFlush();
  EXPECT_NE(io.output.find("\xE9???"), std::string::npos) << "a wide character is \"?\" twice";
  EXPECT_EQ(TTHighBytes()[0xE9 - 0x80], U'\u00E9') << "what such a terminal types";
  TTSetCodeset("UTF-8");
  EXPECT_TRUE(TTUtf8());
  TTSetUtf8(false);
}

TEST(Cp437, LocaleDecision) {
  struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL wins
      {"", "de_DE.UTF-8", "C", true},        // an empty variable does not count
      {nullptr, nullptr, nullptr, false},
      {nullptr, "POSIX", nullptr, false},
  };
  for (auto& c : cases) EXPECT_EQ(LocaleIsUtf8(c.all, c.ctype, c.lang), c.utf8);
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
}

TEST_F(Driver, ClearBlanksInCurrentColour) {
  Paint();
  TTScolor(0x2A);
  TTClear(10, 3, 14, 4);
  Cell back[5];
  TTReadStr(back, 5, 4, 10);
  for (Cell c : back) EXPECT_EQ(c, MakeCell(' ', 0x2A));
  EXPECT_EQ(Row(4, 9, 9), "n");  // left of the rectangle untouched
}

TEST_F(Driver, ScrollMovesCharactersAndColoursTogether) {
  Paint();
  std::string row6 = Row(6, 5, 9);
  int attr6 = Attr(6, 5);
  TTScolor(0x07);
  TTScroll(5, 5, 9, 7, 1, 1);
  EXPECT_EQ(Row(5, 5, 9), row6);
  EXPECT_EQ(Attr(5, 5), attr6);
  EXPECT_EQ(Row(7, 5, 9), "     ");
  EXPECT_EQ(Attr(7, 5), 0x07);
  TTScroll(5, 5, 9, 7, 1, 0);
  EXPECT_EQ(Row(6, 5, 9), row6);
  EXPECT_EQ(Row(5, 5, 9), "     ");
}

TEST_F(Driver, CursorSetReallyShowsAndHides) {
  TTCurSet(0);
  TTFlush();
  EXPECT_EQ(io.output, "\x1b[?25l");
  io.output.clear();
  TTCurSet(1);
  TTFlush();
  EXPECT_EQ(io.output, "\x1b[?25h");
}

TEST(DriverLife, OpenAndCloseTakeAndGiveBackTheTerminal) {
  FakeTermIO io;
  SetTermIO(&io);
  TTopen();
  EXPECT_TRUE(io.raw);
  EXPECT_EQ(io.output.rfind("\x1b[?1049h", 0), 0u) << "alternate screen first";
  io.output.clear();
  TTCurSet(0);
  TTclose();
  EXPECT_FALSE(io.raw);
  EXPECT_EQ(io.output, "\x1b[?25l\x1b[?2004l\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l");
  SetTermIO(nullptr);
}

TEST_F(Driver, SuspendAndResumeRepaintFromCopies) {
  TTScolor(0x1E);
  TTStrWr("kept", 10, 20);
  TTSuspend();
  EXPECT_FALSE(io.raw);
  io.output.clear();
  TTResume();
  EXPECT_TRUE(io.raw);
  EXPECT_NE(io.output.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(io.output.find("\x1b[0;1;33;44mkept"), std::string::npos);
}

// A one-off command runs on the alternate screen: its output must still be
// there after the resume, and the next drawing must not trust the copies,
// the cursor position or the colour.
TEST_F(Driver, SuspendKeepingScreenLeavesChildOutputUntilRedrawn) {
  TTScolor(0x1E);
  TTStrWr("kept", 10, 20);
  TTFlush();
  io.output.clear();
  TTSuspend(true);
  EXPECT_FALSE(io.raw);
  EXPECT_EQ(io.output, "\x1b[?2004l") << "pastes unmarked; no screen switch, no colour reset, no cursor move";
  TTResume();
  EXPECT_TRUE(io.raw);
  EXPECT_EQ(io.output.find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(io.output.find("kept"), std::string::npos) << "the child's output is not painted over";
  io.output.clear();
  TTScolor(0x1E);
  TTStrWr("kept", 10, 20);
  TTFlush();
  EXPECT_EQ(io.output, "\x1b[11;21H\x1b[0;1;33;44mkept");
  TTSuspend(true);
  io.output.clear();
  TTclose();
  EXPECT_EQ(io.output, "\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l") << "closed while lent: the screen is still left";
}

// What a forked child sends to the terminal, and when it turns raw mode on
// or off, written in order to its standard output for the parent to read.
struct MarkedStdoutIO : FakeTermIO {
  bool EnterRaw() override { return write(STDOUT_FILENO, "<raw>", 5) == 5; }
  void LeaveRaw() override {
    if (write(STDOUT_FILENO, "<cooked>", 8) < 0) _exit(3);
  }
  void Write(std::string_view b) override {
    if (write(STDOUT_FILENO, b.data(), b.size()) < 0) _exit(3);
  }
};

// Forks a child whose terminal is a MarkedStdoutIO, opened, writing into a
// pipe. Gives the child's pid (0 in the child, -1 on failure) and, in the
// parent, the reading end of the pipe.
pid_t fork_with_marked_terminal(int* read_fd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  // The child's orderly end flushes stdio: nothing of ours may be pending.
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    static MarkedStdoutIO io;
    SetTermIO(&io);
    TTopen();
    TTSetUtf8(false);
    return 0;
  }
  close(fds[1]);
  *read_fd = fds[0];
  return child;
}

// Reads a pipe until every writer closed it, then closes it.
std::string read_to_end(int fd) {
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  close(fd);
  return got;
}

// The program is killed while the terminal is raw, or while a child runs on
// the alternate screen: the handler puts it back and the signal still ends
// the program. SIGTERM and SIGHUP end it at the next wait for input.
TEST(DriverLife, FatalSignalRestoresTerminalAndStillEnds) {
  for (bool lent : {false, true})
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    int out = -1;
    const pid_t child = fork_with_marked_terminal(&out);
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (lent) TTSuspend(true);
      if (write(STDOUT_FILENO, "|", 1) < 0) _exit(3);
      raise(sig);
      if (sig == SIGINT || sig == SIGQUIT) _exit(0);  // not reached
      TTGetChr();
      _exit(0);  // not reached
    }
    const std::string got = read_to_end(out);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    size_t mark = got.find('|');
    ASSERT_NE(mark, std::string::npos);
    const std::string cooked = lent ? "" : "<cooked>";  // a lent screen is cooked already
    const std::string paste_off = lent ? "" : "\x1b[?2004l";  // a lent screen has it off already
    EXPECT_EQ(got.substr(mark + 1), paste_off + "\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l" + cooked) << sig << lent;
  }
}

// SIGTERM and SIGHUP are only noted; the wait for input runs the program's
// orderly end (which saves the user's place) and then ends by the signal.
TEST(DriverLife, TermAndHangUpRunTheOrderlyEndFromTheInputWait) {
  for (int sig : {SIGTERM, SIGHUP}) {
    int out = -1;
    const pid_t child = fork_with_marked_terminal(&out);
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetLeaveHandler([](int s) {
        const char* text = TTLeavingSignal() == s ? "[saved]" : "[wrong]";
        if (write(STDOUT_FILENO, text, 7) < 0) _exit(3);
        TTGetChr();  // a question inside the end never waits
      });
      raise(sig);
      if (write(STDOUT_FILENO, "|", 1) < 0) _exit(3);  // the handler only noted it
      TTGetChr();
      _exit(0);  // not reached
    }
    const std::string got = read_to_end(out);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(got.find("|[saved]\x1b[?2004l\x1b[0m"), std::string::npos) << got;
  }
}

// The terminal went away (end of input): the program ends as on a hang-up
// instead of spinning on reads that return nothing.
TEST(DriverLife, EndOfInputEndsLikeAHangUp) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static FakeTermIO io;
    io.eof = true;
    SetTermIO(&io);
    TTopen();
    TTGetChr();
    _exit(0);  // not reached
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// Ctrl-Z: the terminal is the shell's while the program is stopped, and
// the program takes it back and redraws when it is continued. Stopped while
// a child runs on the lent screen, it gives back that screen as well and
// lends it again, cooked, on the way back.
TEST(DriverLife, StopGivesTerminalBackAndContinueTakesItAgain) {
  for (bool lent : {false, true}) {
    int out = -1;
    const pid_t child = fork_with_marked_terminal(&out);
    ASSERT_GE(child, 0);
    if (child == 0) {
      // In a process group of its own, with this process (in another group
      // of the session) as its parent, the child's group is not orphaned:
      // the kernel drops the stop signal of an orphaned group, which is
      // what a test run without a controlling terminal (setsid, nohup, a CI
      // runner) would otherwise be.
      setpgid(0, 0);
      TTStrWr("Z", 0, 0);
      if (lent) TTSuspend(true);
      if (write(STDOUT_FILENO, "|", 1) < 0) _exit(3);
      raise(SIGTSTP);
      if (write(STDOUT_FILENO, "|", 1) < 0) _exit(3);
      if (lent) TTResume();
      TTRepaintIfDue();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(child, SIGCONT);
    const std::string got = read_to_end(out);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    size_t stop = got.find('|');
    ASSERT_NE(stop, std::string::npos);
    std::string stopped = got.substr(stop + 1);
    if (lent) {
      EXPECT_EQ(stopped, "\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l\x1b[?1049h|<raw>\x1b[?25h\x1b[?2004h");
      continue;
    }
    EXPECT_EQ(stopped.rfind("\x1b[?2004l\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l<cooked><raw>\x1b[?1049h\x1b[?2004h|", 0), 0u)
        << stopped;
    // The redraw puts the screen back, the "Z" in its corner included.
    EXPECT_NE(stopped.find("\x1b[0;1;36;40m\x1b[H\x1b[2J\x1b[0;37;40mZ"), std::string::npos) << stopped;
  }
}

}  // namespace
}  // namespace tumek
