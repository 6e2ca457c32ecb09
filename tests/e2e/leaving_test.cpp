// Ways out of the reader that must not lose the user's place: SIGTERM and
// SIGHUP save the position reached, and the terminal's flow-control and
// signal keys are keys while the reader owns the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "screen_checks.h"

namespace {

// A stored Fido message with a subject and a line of text.
std::string fido_msg(const std::string& subject, const std::string& text) {
  std::string m(190, '\0');
  m.replace(0, 6, "Sender");
  m.replace(36, 3, "All");
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  m[186] = 0x00;
  m[187] = 0x01;  // local
  return m + text + "\r" + std::string(1, '\0');
}

class LeavingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.file("linux"));
    dir.write("tumek.cfg",
              "Name \"Test User\"\n"
              "Address 2:250/100\n"
              "Fido e LinuxNet linux LINUX.ECHO\n");
    for (int i = 1; i <= 3; ++i) {
      dir.write("linux/" + std::to_string(i) + ".msg",
                fido_msg("Topic " + std::to_string(i), "Body of message " + std::to_string(i) + "."));
    }
  }

  // Starts the reader and opens the area on its first message.
  bool open_area(e2e::Tmux& t) {
    if (!shows(t, "Press a key to continue")) return false;
    t.keys({"Space"});
    if (!shows(t, ">>Pick New Area:")) return false;
    t.keys({"Enter"});
    return shows(t, "1 of 3 |");
  }

  e2e::TempDir dir;
};

TEST_F(LeavingE2E, TermAndHangUpSaveThePositionReached) {
  for (int sig : {SIGTERM, SIGHUP}) {
    std::filesystem::remove(dir.file("linux/lastread"));
    e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    ASSERT_TRUE(open_area(t));
    t.keys({"Enter"});
    ASSERT_TRUE(shows(t, "2 of 3 |"));
    ASSERT_EQ(::kill(t.pid(), sig), 0);
    EXPECT_EQ(t.wait_exit(), 128 + sig);
    EXPECT_EQ(dir.read("linux/lastread"), std::string("\x02\x00\x02\x00", 4)) << sig;
  }
}

TEST_F(LeavingE2E, FlowControlAndSignalKeysReachTheReader) {
  e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
  ASSERT_TRUE(open_area(t));
  t.keys({"C-s"});  // would freeze the output
  t.keys({"Enter"});
  ASSERT_TRUE(shows(t, "2 of 3 |"));
  EXPECT_TRUE(shows(t, "Body of message 2."));
  t.keys({"C-c"});  // would end the program without saving
  t.keys({"C-\\"});
  t.keys({"Enter"});
  ASSERT_TRUE(shows(t, "3 of 3 |"));
  EXPECT_TRUE(t.alive());
  t.keys({"Escape"});
  ASSERT_TRUE(shows(t, ">>Pick New Area:"));
  t.keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(dir.read("linux/lastread"), std::string("\x03\x00\x03\x00", 4));
}

}  // namespace
