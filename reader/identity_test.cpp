// The identity menus driven with typed keys on a fake terminal; the
// nodelist chosen is the one the lookups then read.
#include "reader/identity.h"

#include <gtest/gtest.h>

#include "config/area.h"
#include "config/settings.h"
#include "lookup/nodecomp.h"
#include "lookup/vsevops.h"
#include "msgbase/test_support.h"
#include "reader/display.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

constexpr char kDown[] = "\x1b[B";
constexpr char kEnter[] = "\r";
constexpr char kEsc[] = "\x1b";

NetAddress parsed(const char* text) { return parsenode(std::string_view(text)); }

// The screen rows 8 to 13 as the first key of a menu finds them.
std::string menu_rows;
// Captures only while menu_rows is empty, so later keys leave the first picture alone. Cells
// outside printable ASCII become '#', which keeps one character per cell and the offsets in the
// tests valid. The key is returned unchanged for the menu to act on.
int keep_menu_rows(int key) {
  if (menu_rows.empty()) {
    for (int r = 8; r <= 13; ++r) {
      for (int c = 0; c < term.cols; ++c) {
        const char32_t ch = scrnbuf[size_t(r * term.cols + c)].ch;
        menu_rows += ch >= 0x20 && ch < 0x7F ? char(ch) : '#';
      }
      menu_rows += '\n';
    }
  }
  return key;
}

// Gives each test one area, made current so that have_area holds, and an 80-column main window for
// menus to open over. Teardown undoes this before the base class closes its own part.
class Identity : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitVars();
    arealist.assign(1, MsgArea{});
    arealist[0].description = "Netmail";
    switch_vars.current_area = 0;
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
  }
  void TearDown() override {
    hMnScr = nullptr;
    arealist.clear();
    DeinitMem();
    ScreenTest::TearDown();
  }
  void addresses(std::initializer_list<const char*> texts) {
    for (const char* t : texts) alias.push_back(parsed(t));
    // change_curr_addr takes the smaller of the list size and this count, so the two must agree
    // for all addresses to be offered.
    switch_vars.address_count = static_cast<int32_t>(alias.size());
    // The area starts on the first address, so the menu opens on its first item. At least one text
    // must be given.
    arealist[0].addr = alias[0];
  }
  // Runs `command` with `keys` typed; menu_rows keeps the menu.
  void run(void (*command)(), const std::string& keys) {
    // keep_menu_rows records only into an empty string, so the picture of an earlier run has to go
    // first.
    menu_rows.clear();
    RegisterKeyProc(keep_menu_rows);
    Type(keys);
    command();
    RegisterKeyProc(nullptr);
  }
};

TEST_F(Identity, AddressMenuMakesTheChoiceTheAreasAddress) {
  addresses({"2:250/100", "2:250/100.7", "21:1/101@fsxnet"});
  // Two steps down from item 0 reach item 2, the third address.
  run(change_curr_addr, std::string(kDown) + kDown + kEnter);
  EXPECT_EQ(show_address(CurArea().addr), "21:1/101@fsxnet");
  // Each captured row is 80 cells and a newline, 81 characters, so 81 + 32 is column 32 of screen
  // row 9, the second row kept. The next items follow 81 further on.
  EXPECT_EQ(menu_rows.substr(81 + 32, 20), "2:250/100           ") << menu_rows;
  EXPECT_EQ(menu_rows.substr(162 + 32, 20), "2:250/100.7         ") << menu_rows;
  EXPECT_EQ(menu_rows.substr(243 + 32, 20), "21:1/101@fsxnet     ") << menu_rows;
  run(change_curr_addr, std::string(kDown) + kEsc);  // Escape changes nothing
  EXPECT_EQ(show_address(CurArea().addr), "21:1/101@fsxnet");
  // The menus have closed their windows and left the main one on top.
  EXPECT_EQ(Wtop(), hMnScr);
}

TEST_F(Identity, OneAddressOneNodelistOrOneIdentityGiveNoMenu) {
  addresses({"2:250/100"});
  node_lists.push_back({"Only", "NODEX", "SYSOP.NDX"});
  switch_vars.nodelist_count = 1;
  user_list[0].name = "Only Me";
  // Cleared after the setup, so the last check covers only what the three commands send.
  io.output.clear();
  change_curr_addr();
  change_nodelist();
  change_username();
  EXPECT_EQ(Row(9), std::string(80, ' '));
  EXPECT_EQ(io.output, "");
}

TEST_F(Identity, IdentityMenuSetsNameLastreadAndOffset) {
  user_list[0] = {"First User", "first.lr", std::nullopt, 0};
  // No lastread name here, so choosing this entry must fall back to that of entry 0.
  user_list[1] = {"Second Alias", std::nullopt, std::nullopt, 3};
  user_list[2] = {"Third", "third.lr", std::nullopt, 5};
  string_vars.username = "First User";
  string_vars.lastread_file = "first.lr";
  run(change_username, std::string(kDown) + kEnter);
  EXPECT_EQ(string_vars.username, "Second Alias");
  EXPECT_EQ(string_vars.lastread_file, "first.lr");  // the first identity's
  EXPECT_EQ(switch_vars.user_offset, 3);
  // The menu opens on the identity in use.
  run(change_username, std::string(kDown) + kEnter);
  // One step down reaches the third entry only because the menu opened on the second; from the
  // first it would give "Second Alias" again.
  EXPECT_EQ(string_vars.username, "Third");
  EXPECT_EQ(string_vars.lastread_file, "third.lr");
  EXPECT_EQ(switch_vars.user_offset, 5);
}

TEST_F(Identity, NodelistMenuChoosesTheListTheLookupsRead) {
  testing_support::TempDir dir;
  // Both lists hold the same nodes and differ only in the sysop of 2:203/7, so that name tells
  // which list a lookup read.
  const auto install = [&](const std::string& sysop, const std::string& base, const std::string& index) {
    const CompiledNodelist list = compile_nodelist(
        "Zone,2,Europe,Brussels,Zed_Coordinator,32-1,9600,CM\r\n"
        "Host,203,West_Net,Sweden,Hal_Host,46-31,9600\r\n"
        ",7,Node_Seven,Boras," + sysop + ",-Unpublished-,300\r\n");
    testing_support::write_file(dir.file(base + ".dat"), list.data);
    testing_support::write_file(dir.file(base + ".ndx"), list.node_index);
    testing_support::write_file(dir.file(index), list.sysop_index);
  };
  install("Old_Sysop", "old", "oldsys.ndx");
  install("New_Sysop", "new", "newsys.ndx");
  node_lists = {{"Last week", "old", "oldsys.ndx"}, {"This week", "new", "newsys.ndx"}};
  switch_vars.nodelist_count = 2;
  string_vars.nodepath = dir.path();
  // Base and sysop index both match the first entry, which makes it the item the menu opens on.
  string_vars.nodelist_base = "old";
  string_vars.nodelist_sysop = "oldsys.ndx";
  const NetAddress node = parsed("2:203/7");
  // Looking up before the change matters: a lookup that kept using the old list would then fail
  // the same query below.
  EXPECT_EQ(v7lookupnode(node), "Old Sysop");

  run(change_nodelist, std::string(kDown) + kEnter);
  EXPECT_EQ(string_vars.nodelist_base, "new");
  EXPECT_EQ(string_vars.nodelist_sysop, "newsys.ndx");
  EXPECT_EQ(v7lookupnode(node), "New Sysop");
  // The search by name goes the other way, from sysop to address, and ignores case. A name the
  // chosen list lacks comes back as an address flagged fake.
  EXPECT_EQ(show_4d(v7lookup("new sysop")), "2:203/7");
  EXPECT_TRUE(v7lookup("old sysop").has(NetAddress::fake));
}

}  // namespace
}  // namespace tumek
