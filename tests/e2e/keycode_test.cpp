// The key-code display in a real terminal: decoded codes for the keys of
// the terminal, a lone Escape, and the terminal left usable however the
// program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;

// Runs `tumek -k`, then tells whether the terminal was left in canonical
// mode with echo, as a shell needs it.
std::string KeycodeThenTtyState() {
  return std::string("'") + TUMEK_BINARY +
         "' -k; if stty -a | grep -qw -- -icanon || stty -a | grep -qw -- -echo;"
         " then echo TTY-RAW; else echo TTY-COOKED; fi";
}

TEST(Keycode, ShowsDecodedKeysAndEndsOnQ) {
  e2e::TempDir dir;
  e2e::Tmux t(KeycodeThenTtyState(), dir.path());
  ASSERT_TRUE(t.wait_for("Press any key")) << t.screen();
  struct {
    const char* key;
    const char* shown;
  } keys[] = {
      {"Up", "Key: 0x4800"},
      {"F1", "Key: 0x3b00"},
      {"M-x", "Key: 0x2d00"},
      {"C-Right", "Key: 0x7400"},
      {"PageDown", "Key: 0x5100"},
      {"Escape", "Key: 0x001b (^[)"},
      {"a", "Key: 0x0061 (a)"},
      {"Enter", "Key: 0x000d (^M)"},
  };
  for (auto& k : keys) {
    t.keys({k.key});
    EXPECT_TRUE(t.wait_for(k.shown)) << k.key << "\n" << t.screen();
  }
  // A UTF-8 terminal types e-acute as two bytes: one key, the character.
  t.type("\xc3\xa9");
  EXPECT_TRUE(t.wait_for("Key: U+00E9 (\xc3\xa9)")) << t.screen();
  t.keys({"q"});
  EXPECT_TRUE(t.wait_for("Key: 0x0071 (q)")) << t.screen();
  EXPECT_TRUE(t.wait_for("TTY-COOKED")) << t.screen();
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Keycode, TerminalIsRestoredWhenKilled) {
  e2e::TempDir dir;
  e2e::Tmux t(KeycodeThenTtyState(), dir.path());
  ASSERT_TRUE(t.wait_for("Press any key")) << t.screen();
  int pid = t.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(t.wait_for("TTY-COOKED")) << t.screen();
  EXPECT_EQ(t.screen().find("TTY-RAW"), std::string::npos);
}

// The reader draws on the alternate screen: when it ends, the shell's
// screen is back as it was and the terminal is in canonical mode again.
TEST(FullScreen, LeavesTheShellScreenAsItWas) {
  e2e::TempDir dir;
  dir.write("tumek.cfg", "Name \"Test User\"\nAddress 2:250/100\nFido m Netmail net\n");
  std::filesystem::create_directory(dir.file("net"));
  e2e::Tmux t(std::string("echo SHELL-MARK; '") + TUMEK_BINARY +
                  "'; if stty -a | grep -qw -- -icanon; then echo TTY-RAW; else echo TTY-COOKED; fi",
              dir.path());
  ASSERT_TRUE(t.wait_for("Press a key")) << t.screen();
  EXPECT_EQ(t.screen().find("SHELL-MARK"), std::string::npos) << "drawn on its own screen";
  t.keys({"x"});
  ASSERT_TRUE(t.wait_for(">>Pick New Area:")) << t.screen();
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Exit Tumek/UNX?")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("TTY-COOKED")) << t.screen();
  std::string screen = t.screen();
  EXPECT_NE(screen.find("SHELL-MARK"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Pick New Area"), std::string::npos) << screen;
}

TEST(FullScreen, KilledReaderStillGivesTheTerminalBack) {
  e2e::TempDir dir;
  dir.write("tumek.cfg", "Name \"Test User\"\nAddress 2:250/100\nFido m Netmail net\n");
  std::filesystem::create_directory(dir.file("net"));
  e2e::Tmux t(std::string("echo SHELL-MARK; '") + TUMEK_BINARY +
                  "'; if stty -a | grep -qw -- -icanon; then echo TTY-RAW; else echo TTY-COOKED; fi",
              dir.path());
  ASSERT_TRUE(t.wait_for("Press a key")) << t.screen();
  int pid = t.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(t.wait_for("TTY-COOKED")) << t.screen();
  std::string screen = t.screen();
  EXPECT_NE(screen.find("SHELL-MARK"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Press a key"), std::string::npos) << screen;
}

}  // namespace
