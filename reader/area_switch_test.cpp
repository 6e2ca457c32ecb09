// Entering, leaving and scanning areas whose groups give them identities of
// their own, each with its own last-read file.
#include "reader/area_switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/area.h"
#include "config/cfgout.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/scan.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored. A file that does not exist reads as an empty string, so
// comparing it with four expected bytes fails the test instead of throwing.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two 16-bit little-endian words: current and last-read stored numbers.
std::string words(uint16_t curr, uint16_t last) {
  // The low byte goes first, whatever the host's byte order: words(4, 3) gives 04 00 03 00.
  return {char(curr & 0xFF), char(curr >> 8), char(last & 0xFF), char(last >> 8)};
}

class AreaIdentities : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = fs::temp_directory_path() / ("tumek-area-switch-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    write_messages(dir_ / "local", 3);
    write_messages(dir_ / "linux", 5);
    // The seeded positions are neither the first nor the last message (2 of 3, 4 of 5), and they
    // differ between the areas, so a position seen later tells which file was read.
    std::ofstream(dir_ / "local" / "lr_a", std::ios::binary) << words(2, 2);
    std::ofstream(dir_ / "linux" / "lr_b", std::ios::binary) << words(4, 4);
    reset_configuration();
    set_config_output(nullptr);
    std::istringstream cfg("Address 2:250/1\n"
                           "Name \"Test User\" lr_a\n"
                           "Name \"Other Me\" lr_b\n"
                           "Group ECHO 1 0\n"
                           "Fido l \"Local mail\" " + (dir_ / "local").string() + "\n"
                           "Fido e \"LINUX.ECHO\" " + (dir_ / "linux").string() + " LINUX.ECHO\n");
    ASSERT_EQ(parseconfig(cfg), CfgStatus::ok);
    set_config_output(stdout);
    ASSERT_EQ(arealist.size(), 2u);
    // The tests on separate files rest on this: the second area must take the second name entry,
    // and with it lr_b.
    ASSERT_EQ(arealist[1].user_index, 1);
    switch_vars.current_area = 0;
    switch_vars.Confirm = 0;
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
  }
  void TearDown() override {
    // Closing comes first because it needs the area list and may still write a last-read file; the
    // directory goes last for the same reason.
    close_current_area();
    message.reset();
    hMnScr = nullptr;
    reset_configuration();
    ScreenTest::TearDown();
    fs::remove_all(dir_);
  }
  static void write_messages(const fs::path& dir, int count) {
    fs::create_directories(dir);
    for (int i = 1; i <= count; ++i) {
      // A stored message is a 190-byte header, zero here except for the sender at its start, then
      // the text up to a NUL. Files are numbered from 1 without gaps, so stored numbers equal
      // positions and the tests can compare curr_msg with the words in a file.
      std::string m(190, '\0');
      m.replace(0, 6, "Sender");
      std::ofstream(dir / (std::to_string(i) + ".msg"), std::ios::binary) << m << "Text\r" << '\0';
    }
  }
  // SetupArea starts the history at curr_msg, which is known only once set_area has opened the
  // area.
  static void enter(int index) {
    set_area(index);
    SetupArea();
  }
  fs::path dir_;
};

TEST_F(AreaIdentities, AnAreaOpensAndLeavesWithItsOwnLastreadFile) {
  // The second pass enters the other area first, so its identity is in force when area 1 is about
  // to open and has to be replaced before the base reads anything.
  for (bool local_first : {false, true}) {
    SCOPED_TRACE(local_first ? "after the local area" : "first area entered");
    if (local_first) {
      enter(0);
      EXPECT_EQ(CurArea().curr_msg, 2u);
      EXPECT_EQ(string_vars.lastread_file, "lr_a");
    }
    enter(1);
    EXPECT_EQ(CurArea().curr_msg, 4u);
    EXPECT_EQ(CurArea().lastread_msg, 4u);
    EXPECT_EQ(string_vars.username, "Other Me");
    close_current_area();
    EXPECT_EQ(file_bytes(dir_ / "linux" / "lr_b"), words(4, 4));
    EXPECT_FALSE(fs::exists(dir_ / "linux" / "lr_a"));
    EXPECT_FALSE(fs::exists(dir_ / "local" / "lr_b"));
  }
}

TEST_F(AreaIdentities, AnAreaLeftAsItWasFoundIsNotSavedAgain) {
  // Without the file the area opens with nothing read, and closing it on the same message must not
  // create one.
  fs::remove(dir_ / "linux" / "lr_b");
  enter(1);
  close_current_area();
  EXPECT_FALSE(fs::exists(dir_ / "linux" / "lr_b"));
  enter(1);
  // Moving the current message is enough to cause a save; last-read follows it to 3 on closing,
  // hence both words are 3.
  CurArea().curr_msg = 3;
  close_current_area();
  EXPECT_EQ(file_bytes(dir_ / "linux" / "lr_b"), words(3, 3));
}

TEST_F(AreaIdentities, ScansCountEachAreaWithItsOwnLastreadFile) {
  enter(0);
  al_scan_areas();
  EXPECT_EQ(arealist[0].lastread_msg, 2u);
  EXPECT_EQ(arealist[1].lastread_msg, 4u);
  EXPECT_EQ(arealist[1].msg_count, 5u);
  EXPECT_EQ(string_vars.lastread_file, "lr_a") << "the current area's identity is back";

  // The same check from the other side: the open area now has the second identity, and the scan
  // must pass through the first and come back.
  enter(1);
  scan_areas();
  EXPECT_EQ(arealist[0].lastread_msg, 2u);
  EXPECT_EQ(CurArea().curr_msg, 4u) << "the current area reopens where it was";
  EXPECT_EQ(string_vars.lastread_file, "lr_b");
  EXPECT_FALSE(fs::exists(dir_ / "linux" / "lr_a"));
  EXPECT_FALSE(fs::exists(dir_ / "local" / "lr_b"));
}

// An identity without a lastread name of its own uses the first identity's,
// not whichever file the area entered before used.
TEST_F(AreaIdentities, IdentityWithoutLastreadNameUsesTheFirstIdentitys) {
  // Area 0 gets a third name so that a leftover from it (lr_c) can be told from the first
  // identity's lr_a when area 1 is entered.
  user_list[2].name = "Third";
  user_list[2].lastread_name = "lr_c";
  arealist[0].user_index = 2;
  user_list[1].lastread_name.reset();
  enter(0);
  EXPECT_EQ(string_vars.lastread_file, "lr_c");
  enter(1);
  EXPECT_EQ(string_vars.lastread_file, "lr_a");
  // Entering area 0 sets lr_c again, so an empty name after area 1 shows that it was cleared and
  // not merely never set.
  user_list[0].lastread_name.reset();
  enter(0);
  enter(1);
  EXPECT_FALSE(string_vars.lastread_file.has_value()) << "the base's default name";
}

}  // namespace
}  // namespace tumek
