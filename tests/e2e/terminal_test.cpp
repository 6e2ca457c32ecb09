// The whole terminal end to end: the program takes the window's size at
// start-up and follows it when it changes (reading, in the picker, in the
// editor, with a dialog open), asks for a larger window below 80 x 24, and
// takes SGR mouse reports for clicks and the wheel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A stored Fido message: the 190-byte header, the text, a zero byte.
std::string fido_msg(const std::string& subject, const std::string& text) {
  std::string m(190, '\0');
  m.replace(0, 10, "Ann Author");
  m.replace(36, 3, "All");
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  put16(m, 166, 100);
  put16(m, 168, 1);
  put16(m, 172, 250);
  put16(m, 174, 250);
  put16(m, 186, 0x0100);
  return m + text + std::string(1, '\0');
}

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// A paragraph of 150 characters, then numbered short lines.
const std::string kLongLine =
    "This paragraph is one hundred and fifty characters long, so that a wide window shows it "
    "on one row and a narrow one wraps it: ENDOFTHEPARAGRAPH.";

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.file("echo"));
    std::filesystem::create_directory(dir.file("local"));
    dir.write("tumek.cfg",
              "Name \"Test User\"\n"
              "Address 2:250/100\n"
              "Fido e LinuxNet echo LINUX.ECHO\n"
              "Fido l Local local\n");
    std::string text = kLongLine + "\r";
    for (int i = 1; i <= 200; ++i) text += "Line " + std::to_string(i) + " of the message.\r";
    dir.write("echo/1.msg", fido_msg("Long one", text));
  }

  // Waits until row `row` of the screen starts with `text`.
  bool row_starts(e2e::Tmux& t, int row, const std::string& text) {
    for (int i = 0; i < 750; ++i) {
      std::vector<std::string> rows = rows_of(t.screen());
      if (row < int(rows.size()) && rows[size_t(row)].rfind(text, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "row " << row << " does not start with \"" << text << "\":\n" << t.screen();
    return false;
  }

  std::unique_ptr<e2e::Tmux> start(int cols, int rows) {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path(), cols, rows);
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    return t;
  }

  void enter(e2e::Tmux& t, const std::string& area) {
    t.type(area);
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }

  e2e::TempDir dir;
};

// The screen fills the window: the status line on the last row, the text
// using the width, the picker's frame down to the row above the status.
TEST_F(TerminalE2E, StartsAtTheWindowsSize) {
  for (auto [cols, rows] : {std::pair{120, 40}, std::pair{100, 30}}) {
    auto t = start(cols, rows);
    std::vector<std::string> screen = rows_of(t->screen());
    ASSERT_EQ(int(screen.size()), rows);
    EXPECT_EQ(screen[size_t(rows - 2)].find("\u2514"), 0u) << t->screen();  // picker's bottom corner
    enter(*t, "Li");
    ASSERT_TRUE(shows(*t, "Line 1 of the message."));
    screen = rows_of(t->screen());
    EXPECT_EQ(screen[size_t(rows - 1)].rfind(" Tumek/UNX v4.00 | 1 of 1 |", 0), 0u) << t->screen();
    EXPECT_NE(screen[size_t(rows - 1)].find("F1 help"), std::string::npos);
    // The paragraph is fitted to the width: its first row is as full as the
    // words allow, far beyond 80 columns.
    EXPECT_GT(screen[6].size(), size_t(cols - 20)) << t->screen();
    // Two rows of paragraph, then a line a row down to the last text row.
    EXPECT_EQ(screen[size_t(rows - 2)].rfind("Line " + std::to_string(rows - 9) + " of", 0), 0u) << t->screen();
  }
}

TEST_F(TerminalE2E, ResizeWhileReadingKeepsThePlaceAndRefitsTheText) {
  auto t = start(100, 30);
  enter(*t, "Li");
  ASSERT_TRUE(row_starts(*t, 6, "This paragraph"));
  t->keys({"Down", "Down", "Down"});
  ASSERT_TRUE(row_starts(*t, 6, "Line 2 of"));
  t->resize(160, 40);
  EXPECT_TRUE(row_starts(*t, 6, "Line 2 of"));
  EXPECT_TRUE(row_starts(*t, 39, " Tumek/UNX v4.00 | 1 of 1 |"));
  t->keys({"Up", "Up", "Up"});
  // At 160 columns the paragraph is one row.
  EXPECT_TRUE(row_starts(*t, 6, "This paragraph"));
  EXPECT_TRUE(row_starts(*t, 7, "Line 1 of"));
  t->resize(90, 26);
  EXPECT_TRUE(row_starts(*t, 25, " Tumek/UNX v4.00 | 1 of 1 |"));
  EXPECT_TRUE(row_starts(*t, 8, "Line 1 of"));  // the paragraph wraps again
  // The message list follows too, and gives the message back.
  t->keys({"M-l"});
  ASSERT_TRUE(shows(*t, "Long one"));
  t->resize(120, 30);
  EXPECT_TRUE(row_starts(*t, 28, "\u2514"));
  EXPECT_TRUE(shows(*t, "Long one"));
  t->keys({"Enter"});
  EXPECT_TRUE(row_starts(*t, 6, "This paragraph"));
}

TEST_F(TerminalE2E, TooSmallShowsANoticeAndRecovers) {
  auto t = start(100, 30);
  enter(*t, "Li");
  ASSERT_TRUE(shows(*t, "Line 1 of the message."));
  t->resize(60, 20);
  ASSERT_TRUE(row_starts(*t, 0, "Please make the window at least 80 x 24."));
  EXPECT_EQ(t->screen().find("Line 1"), std::string::npos);
  t->resize(82, 25);
  EXPECT_TRUE(row_starts(*t, 24, " Tumek/UNX v4.00 | 1 of 1 |"));
  EXPECT_TRUE(shows(*t, "Line 1 of the message."));
  // Started too small: the notice first, the title box once it grows.
  e2e::Tmux small(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path(), 70, 20);
  ASSERT_TRUE(row_starts(small, 0, "Please make the window at least 80 x 24."));
  small.resize(80, 24);
  EXPECT_TRUE(shows(small, "Press a key to continue"));
}

TEST_F(TerminalE2E, ResizeInThePickerTheEditorAndADialogLosesNothing) {
  auto t = start(100, 30);
  t->resize(120, 36);
  EXPECT_TRUE(row_starts(*t, 34, "\u2514"));
  EXPECT_TRUE(shows(*t, "LinuxNet"));
  // A dialog stays open, centred, and still answers.
  t->keys({"Escape"});
  ASSERT_TRUE(shows(*t, "Exit Tumek/UNX?"));
  t->resize(90, 28);
  EXPECT_TRUE(row_starts(*t, 26, "\u2514"));
  EXPECT_TRUE(shows(*t, "Exit Tumek/UNX?"));
  t->keys({"Tab", "Enter"});  // No
  enter(*t, "Lo");
  // The editor with text typed.
  t->keys({"M-e"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->type("Bob");
  t->keys({"Enter"});
  t->type("Sizes");
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "  Y: 0"));
  t->type("First line typed");
  t->keys({"Enter"});
  t->type("Second");
  t->resize(130, 40);
  EXPECT_TRUE(row_starts(*t, 7, "Second"));
  t->type(" line");
  EXPECT_TRUE(row_starts(*t, 7, "Second line"));
  t->resize(80, 24);
  EXPECT_TRUE(row_starts(*t, 6, "First line typed"));
  t->keys({"M-s"});
  ASSERT_TRUE(shows(*t, " Tumek/UNX v4.00 | 1 of 1 |"));
  std::string saved;
  for (int i = 0; i < 250 && saved.find("Second line") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const auto& e : std::filesystem::directory_iterator(dir.file("local")))
      if (e.path().extension() == ".msg") saved = e2e::slurp(e.path().string());
  }
  EXPECT_NE(saved.find("First line typed\rSecond line"), std::string::npos) << saved;
}

// Waits until the rows around the text are whole: the area's row, the
// header with `to` and `subject`, the divider with the clock, and the
// status line on the last row.
bool header_whole(e2e::Tmux& t, int rows, const std::string& to, const std::string& subject) {
  static const std::regex clock(R"(^---.*\d\d:\d\d:\d\d .*-$)");
  // capture-pane leaves out the blanks at the end of a row
  auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  const std::string to_row = trimmed(" To   : " + to), subject_row = trimmed(" Subj : " + subject);
  std::vector<std::string> screen;
  for (int i = 0; i < 750; ++i) {
    screen = rows_of(t.screen());
    if (int(screen.size()) == rows && screen[0].find("Local") != std::string::npos &&
        screen[1].rfind(" From : Test User", 0) == 0 && screen[2].rfind(to_row, 0) == 0 &&
        screen[3].rfind(subject_row, 0) == 0 && screen[4].rfind(" Attr : Loc", 0) == 0 &&
        std::regex_search(screen[5], clock) && screen[size_t(rows - 1)].rfind(" Tumek/UNX v4.00 |", 0) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the header rows are not whole:\n" << t.screen();
  return false;
}

// Writing while the window changes size: the header form and the editor
// draw their whole screen again, the field being typed in keeps its text,
// and the reader is whole again once the editor closes.
TEST_F(TerminalE2E, ResizeWhileWritingRedrawsTheWholeScreen) {
  dir.write("tumek.cfg",
            "Name \"Test User\"\n"
            "Address 2:250/100\n"
            "Switch ShowTime on\n"
            "Fido e LinuxNet echo LINUX.ECHO\n"
            "Fido l Local local\n");
  struct {
    int cols, rows, to_cols, to_rows;
  } cases[] = {{200, 60, 80, 24}, {120, 40, 80, 24}, {120, 40, 120, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " to " + std::to_string(c.to_cols) +
                 "x" + std::to_string(c.to_rows));
    for (const auto& e : std::filesystem::directory_iterator(dir.file("local"))) std::filesystem::remove(e.path());
    auto t = start(c.cols, c.rows);
    enter(*t, "Lo");
    t->keys({"M-e"});
    ASSERT_TRUE(shows(*t, " To   :"));
    t->type("Bob");
    t->resize(c.to_cols, c.to_rows);
    EXPECT_TRUE(header_whole(*t, c.to_rows, "Bob", ""));
    t->keys({"Enter"});
    t->type("Sizes");
    t->resize(c.cols, c.rows);
    EXPECT_TRUE(header_whole(*t, c.rows, "Bob", "Sizes"));
    t->keys({"Enter"});
    ASSERT_TRUE(shows(*t, "Message Attributes"));
    t->keys({"Enter"});
    ASSERT_TRUE(shows(*t, "  Y: 0"));
    t->type("First line typed");
    t->keys({"Enter"});
    t->type("Second");
    ASSERT_TRUE(row_starts(*t, 7, "Second"));
    t->resize(c.to_cols, c.to_rows);
    EXPECT_TRUE(header_whole(*t, c.to_rows, "Bob", "Sizes"));
    EXPECT_TRUE(row_starts(*t, 6, "First line typed"));
    EXPECT_TRUE(row_starts(*t, 7, "Second"));
    EXPECT_NE(rows_of(t->screen())[5].find("ins--"), std::string::npos) << t->screen();
    t->keys({"M-s"});
    ASSERT_TRUE(shows(*t, " Tumek/UNX v4.00 | 1 of 1 |"));
    EXPECT_TRUE(header_whole(*t, c.to_rows, "Bob", "Sizes"));
    EXPECT_TRUE(row_starts(*t, 6, "First line typed"));
    EXPECT_NE(rows_of(t->screen())[0].find("Scan   List   Setup  Quit"), std::string::npos) << t->screen();
  }
}

// After a change (Alt-C) in a wide window the text the message had wraps
// at the right margin, as the text typed does, not at the window's width.
TEST_F(TerminalE2E, ChangeWrapsTheOldTextAtTheMargin) {
  auto t = start(120, 40);
  enter(*t, "Li");
  ASSERT_TRUE(row_starts(*t, 7, "wraps it: ENDOFTHEPARAGRAPH."));
  t->keys({"M-c"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->keys({"Enter", "Enter"});
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "  Y: 0"));
  EXPECT_TRUE(row_starts(*t, 6, "This paragraph is one hundred and fifty characters long, so that a wide window"));
  EXPECT_TRUE(row_starts(*t, 7, "shows it on one row and a narrow one wraps it: ENDOFTHEPARAGRAPH."));
  t->keys({"Escape"});
}

// SGR reports as xterm sends them: the wheel scrolls the text, a double
// click on a picker row opens that area.
TEST_F(TerminalE2E, MouseClicksAndTheWheel) {
  auto t = start(100, 30);
  // Rows of the list start on screen row 2; Local is the second.
  t->send_bytes("\x1b[<0;10;4M\x1b[<0;10;4m\x1b[<0;10;4M\x1b[<0;10;4m");
  ASSERT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
  EXPECT_TRUE(row_starts(*t, 0, "  Local"));
  t->keys({"Escape"});
  ASSERT_TRUE(shows(*t, ">>Pick New Area:"));
  enter(*t, "Li");
  ASSERT_TRUE(row_starts(*t, 6, "This paragraph"));
  t->send_bytes("\x1b[<65;20;15M\x1b[<65;20;15M\x1b[<65;20;15M");
  EXPECT_TRUE(row_starts(*t, 6, "Line 2 of"));
  t->send_bytes("\x1b[<64;20;15M");
  EXPECT_TRUE(row_starts(*t, 6, "Line 1 of"));
}

TEST_F(TerminalE2E, DebugInfoReportsTheSizeUsed) {
  e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg -I", dir.path(), 132, 90);
  EXPECT_TRUE(shows(t, "Screen size       : 132 columns, 90 rows"));
}

}  // namespace
