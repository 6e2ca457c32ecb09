/*
 * Checks the command table, the lookup by name and the two key tables that lookups and bindings
 * fill. The key tables are global, so the tests that read them start with init_reader_keys and do
 * not depend on what ran before. Rebinding is followed from a key code and a command text to the
 * slot that changes.
 */
#include "reader/commands.h"

#include <gtest/gtest.h>

#include <set>

namespace tumek {
namespace {

TEST(ReaderCommands, TableHoldsEveryNameOnce) {
  std::set<std::string_view> names;
  for (const ReaderCommand& c : maincmds) {
    EXPECT_NE(c.handler, nullptr) << c.name;
    // A set refuses a second copy, so a repeated name makes this false.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
  }
  EXPECT_EQ(maincmds[0].name, "next_area");
  // Index 25 keeps "next" behind "next_area" at index 0, which the prefix lookup relies on.
  EXPECT_EQ(maincmds[25].name, "next");
  EXPECT_EQ(maincmds[41].name, "up");
}

TEST(ReaderCommands, PrefixLookupInTableOrder) {
  struct Case {
    const char* text;
    ReaderHandler expected;
  } cases[] = {
      {"next_area", next_area}, {"next", right},     {"nextx", right},    {"previous", left},
      {"exit", quit},           {"cur-pmail", spmail}, {"u-next", go_next}, {"up", Go_Up},
      {"null", nada},           {"nex", nullptr},    {"", nullptr},
  };
  for (const Case& c : cases) {
    const ReaderCommand* cmd = find_reader_command(c.text);
    EXPECT_EQ(cmd ? cmd->handler : nullptr, c.expected) << c.text;
  }
}

TEST(ReaderCommands, DefaultBindings) {
  init_reader_keys();
  EXPECT_EQ(mainckeys[13], right);
  EXPECT_EQ(mainckeys[27], quit);
  EXPECT_EQ(mainckeys['*'], scan_areas);
  EXPECT_EQ(mainckeys['<'], rotate);
  EXPECT_EQ(mainckeys['p'], spmail);
  EXPECT_EQ(mainckeys['a'], nullptr);
  EXPECT_EQ(mainakeys[rkey::AltX >> 8], quit);
  EXPECT_EQ(mainakeys[rkey::AltG >> 8], gotomsg0);
  EXPECT_EQ(mainakeys[rkey::CtrlRight >> 8], link_to);
  EXPECT_EQ(mainakeys[rkey::CtrlLeft >> 8], link_from);
  EXPECT_EQ(mainakeys[rkey::Home >> 8], go_root);
  EXPECT_EQ(mainakeys[rkey::F1 >> 8], do_help);
  EXPECT_EQ(mainakeys[rkey::AltH >> 8], do_help);
  EXPECT_EQ(mainakeys[rkey::PgDn >> 8], nullptr);  // fixed keys are not in the tables
}

TEST(ReaderCommands, ReadKeyLinesRebindBySlot) {
  init_reader_keys();
  EXPECT_EQ(r_assignkey(0x2d00, "null"), 1);
  EXPECT_EQ(mainakeys[0x2d], nada);
  EXPECT_EQ(r_assignkey(27, "next"), 1);
  EXPECT_EQ(mainckeys[27], right);
  EXPECT_EQ(r_assignkey(0x3000, "next_area"), 1);
  EXPECT_EQ(mainakeys[0x30], next_area);
  EXPECT_EQ(r_assignkey(0x3000, "nextx"), 1);
  EXPECT_EQ(mainakeys[0x30], right);
  // An unknown name gives 0, and the slot keeps right from the binding before it.
  EXPECT_EQ(r_assignkey(0x3000, "nosuch"), 0);
  EXPECT_EQ(mainakeys[0x30], right);
  EXPECT_EQ(r_assignkey(0x1234, "quit"), 1);  // low byte set: ordinary slot 0x34
  EXPECT_EQ(mainckeys[0x34], quit);
  // Setting the defaults again must also undo a rebinding, here Escape from right back to quit.
  init_reader_keys();
  EXPECT_EQ(mainckeys[27], quit);
}

}  // namespace
}  // namespace tumek
