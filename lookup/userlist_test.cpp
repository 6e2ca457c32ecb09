/*
 * Tests the turning round of names and the binary search over small user lists written to a
 * temporary directory. The fixture replaces the global alias list with one known address, so that
 * a failed lookup has a predictable answer. The search tests cover hits, names that are not
 * listed, and files that are missing or empty.
 */
#include "lookup/userlist.h"

#include <gtest/gtest.h>

#include "lookup/lookup_test_support.h"

namespace tumek {
namespace {

using namespace testing_support;

TEST(MakeReverse, LastWordFirst) {
  EXPECT_EQ(makeReverse("First Middle Last"), "Last, First Middle");
  EXPECT_EQ(makeReverse("Joe User"), "User, Joe");
  EXPECT_EQ(makeReverse("Sysop"), "Sysop");
  EXPECT_EQ(makeReverse(""), "");
}

class UserListLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // `alias` is global, so it is saved here and put back in TearDown, or later tests would see
    // the address set below.
    saved_alias_ = alias;
    NetAddress own;
    own.zone = 9, own.net = 99, own.node = 999;
    own.domain = "home";
    own.flags = NetAddress::fidonet;
    alias = {own};
  }
  void TearDown() override { alias = saved_alias_; }

  // Adds only the line ends: the caller must pad the lines to one length, as the search requires.
  std::string list(const std::vector<std::string>& lines) {
    const std::string path = dir_.file("users.lst");
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\n";
    write_file(path, bytes);
    return path;
  }

  TempDir dir_;
  std::vector<NetAddress> saved_alias_;
};

// Looks for each of the five records, so the search has to reach the first and the last as well as
// the middle.
TEST_F(UserListLookup, FindsNamesInAnyCase) {
  const std::string path = list({
      "Adams, Ann          1:105/1  ",
      "Baker, Bob          2:203/7.3",
      "Carter, Cy X        3:633/2  ",
      "Doe, Dan            4:1/1    ",
      "Evans, Eve          5:2/9    ",
  });
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Adams", "1:105/1"}, {"BOB BAKER", "2:203/7.3"}, {"cy x carter", "3:633/2"},
      {"Dan Doe", "4:1/1"},     {"eve evans", "5:2/9"},
  };
  for (const auto& [name, want] : cases) {
    const NetAddress a = lookup(name, path);
    EXPECT_FALSE(a.has(NetAddress::fake)) << name;
    EXPECT_EQ(show_4d(a), want) << name;
  }
}

TEST_F(UserListLookup, UnlistedNamesGiveTheOwnAddressMarkedFake) {
  const std::string one = list({"Baker, Bob   2:203/7"});
  EXPECT_EQ(show_4d(lookup("Bob Baker", one)), "2:203/7");
  // One name sorts before the only record and one after it; the third begins like the listed name
  // but goes on.
  for (const char* name : {"Aaron Aardvark", "Zed Zulu", "Bob Bakerman"}) {
    const NetAddress a = lookup(name, one);
    EXPECT_TRUE(a.has(NetAddress::fake)) << name;
    // Checks three numbers at once: 9 * 1000000 + 99 * 1000 + 999 is 9099999.
    EXPECT_EQ(a.zone * 1000000 + a.net * 1000 + a.node, 9099999) << name;
    EXPECT_EQ(a.domain, "home");
  }
  EXPECT_TRUE(lookup("Bob Baker", dir_.file("missing.lst")).has(NetAddress::fake));
  // An empty file has no first line to take the record length from.
  EXPECT_TRUE(lookup("Bob Baker", list({})).has(NetAddress::fake));
}

}  // namespace
}  // namespace tumek
