#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include "screen/test_screen.h"

namespace tumek {
namespace {

using testing::ScreenTest;

class Dialogs : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    main_win = WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 0x07);
  }
  int RunSettings(const std::string& keys) {
    Type(keys);
    WindowRec* prev = Wtop();
    WindowRec* w = WPopUp(52, 20, WND_INSET | WND_SHADOW, 0x70, 0x70);
    int r = DoDialog(&settings, 1);
    WClose(w);
    WCurr(prev);
    return r;
  }
  WindowRec* main_win = nullptr;
};

constexpr char kTab[] = "\t";
constexpr char kShiftTab[] = "\x1b[Z";
constexpr char kRight[] = "\x1b[C";
constexpr char kLeft[] = "\x1b[D";
constexpr char kEsc[] = "\x1b";

std::string Times(int n, const std::string& key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

TEST_F(Dialogs, SettingsFocusMovesAndWraps) {
  // Index 25 is "unused", 26 Ok, 27 Cancel, 0 "Show Address", 13 "Save CC Msgs".
  struct {
    std::string keys;
    int focus;
  } cases[] = {
      {Times(25, kTab), 25},
      {Times(26, kTab), 26},
      {Times(28, kTab), 0},
      {kShiftTab, 27},
      {kRight, 13},
      {std::string(kRight) + kRight, 0},
      {kLeft, 13},
      {"\x1b[B\x1b[B\x1b[A", 1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(RunSettings(c.keys + kEsc), 27);
    EXPECT_EQ(Focus, c.focus) << c.keys;
  }
}

TEST_F(Dialogs, SettingsToggleAndOk) {
  switch_vars.ShowAddr = 1;
  switch_vars.SaveCC = 0;
  ReadSettings();
  // Space toggles "Show Address", Enter toggles "Save CC Msgs"; the dialog
  // stays open; Enter on Ok ends it with 996.
  EXPECT_EQ(RunSettings(std::string(" ") + kRight + "\r" + Times(13, kTab) + "\r"), ID_OK);
  WriteSettings();
  EXPECT_EQ(switch_vars.ShowAddr, 0);
  EXPECT_EQ(switch_vars.SaveCC, 1);
  // Escape from anywhere gives 27.
  EXPECT_EQ(RunSettings(Times(5, kTab) + kEsc), 27);
}

TEST_F(Dialogs, SettingsDrawsLabelsAndBoxes) {
  switch_vars.HardQuote = 1;
  ReadSettings();
  WindowRec* w = WPopUp(52, 20, WND_INSET | WND_SHADOW, 0x70, 0x70);
  // Draw without running: the controls, as DoDialog draws them first.
  for (int i = 0; i < settings.count; ++i) ShowCtrl(&settings.ctrls[size_t(i)], 0);
  int top = w->y1 + 2, left = w->x1 + 3;
  EXPECT_EQ(Row(top + 2, left + 2, left + 23), "Hard Quoting      [x] ");
  EXPECT_EQ(Row(top + 13, left + 25, left + 44), "unused          [ ] ");
  // The face frames the text "  Ok  " in two more spaces each side.
  EXPECT_EQ(Row(top + 15, left + 13, left + 23), "    Ok    ▄");
  EXPECT_EQ(Row(top + 16, left + 14, left + 23), Repeat("▀", 10));
  WClose(w);
}

TEST_F(Dialogs, ChoiceBoxGeometryAndResults) {
  std::string msg(40, 'm');
  Type(kEsc);
  Paint();
  std::vector<Cell> before = scrnbuf;
  // Look at the box while it waits: run it with a key pre-processor that
  // takes a picture at the first request.
  static std::string row_seen;
  RegisterKeyProc([](int k) {
    if (k == 0 && row_seen.empty()) row_seen = Row(12, 30, 50);
    return k;
  });
  EXPECT_EQ(ChoiceBox(" Q ", msg.c_str(), "Yes", "No"), 27);
  RegisterKeyProc(nullptr);
  // Width 48: columns 15 to 63, inside from 18; buttons at 15 and 24 of
  // the inside, on its row 2 (screen row 12).
  EXPECT_EQ(row_seen, "   + Yes +\u2584   No  \u2584  ");
  EXPECT_EQ(scrnbuf, before) << "the box leaves the screen as it found it";

  Type("\r");
  EXPECT_EQ(ChoiceBox(nullptr, "x", "One", "Two", "Three"), ID_B_ONE);
  Type(std::string(kRight) + kRight + "\r");
  EXPECT_EQ(ChoiceBox(nullptr, "x", "One", "Two", "Three"), ID_B_THREE);
  Type(std::string(kRight) + " ");
  EXPECT_EQ(ChoiceBox(nullptr, nullptr, "One", "Two"), ID_B_TWO);
}

// A yes/no question is answered with Y or N in either case; other letters,
// and letters in other boxes, do nothing.
TEST_F(Dialogs, YesNoBoxAnswersToTheLetters) {
  const struct {
    const char* keys;
    int want;
  } cases[] = {{"y", ID_B_ONE}, {"Y", ID_B_ONE}, {"n", ID_B_TWO}, {"N", ID_B_TWO}, {"x\r", ID_B_ONE}};
  for (const auto& c : cases) {
    Type(c.keys);
    EXPECT_EQ(ChoiceBox(nullptr, "Sure?", "Yes", "No"), c.want) << c.keys;
  }
  Type("n\x1b");
  EXPECT_EQ(ChoiceBox(nullptr, "x", "Append", "Replace"), 27) << "no letter answers other buttons";
  Type("y\x1b");
  EXPECT_EQ(ChoiceBox(nullptr, "x", "  Ok  "), 27);
}

TEST_F(Dialogs, GetStringAcceptsOrLeavesBuffer) {
  std::string buf = "old";
  Type("new\r");
  EXPECT_EQ(GetString(" T ", "Prompt:", buf, 20), 1);
  EXPECT_EQ(buf, "new");

  Type("zzz\x1b");
  EXPECT_EQ(GetString(" T ", "Prompt:", buf, 20), 0);
  EXPECT_EQ(buf, "new");

  // Tab leaves the field for Ok; Enter there accepts what was typed.
  Type("abc\t\r");
  EXPECT_EQ(GetString(" T ", "Prompt:", buf, 20), 1);
  EXPECT_EQ(buf, "abc");
  // ... and Cancel does not.
  Type("xyz\t\t\r");
  EXPECT_EQ(GetString(" T ", "Prompt:", buf, 20), 0);
  EXPECT_EQ(buf, "abc");
}

TEST_F(Dialogs, GetStringIsCutToTheScreen) {
  std::string buf;
  Type(kEsc);
  GetString(" T ", "P", buf, 75);
  EXPECT_EQ(editfld.length, 70);
}

}  // namespace
}  // namespace tumek
