// Names behind nicknames, user lists and the nodelist, with the lookup
// layer's searches replaced by small fakes.
#include "compose/name_lookup.h"

#include <gtest/gtest.h>

#include "compose/compose_test_support.h"
#include "compose/header_form.h"

namespace tumek {
namespace {

using compose_test::ComposeTest;
using compose_test::kEcho1;
using compose_test::kNetmail;

// Runs the name resolution against three fakes that know a handful of names, so each result shows
// which source answered. The fixture plugs the fakes into the global seams and turns lookups on
// before each test, then empties the seams again. The tests cover the order of the sources, the
// precedence of nicknames, and the header form in two kinds of area.
NetAddress user_list_lookup(std::string_view name, const std::string& file) {
  NetAddress a = parsenode(file == "second.lst" ? "1:2/3" : "2:250/7");
  // A miss carries a plausible address too, so only the flag tells it from a hit: "Second User"
  // first gets 2:250/7 marked fake, then 1:2/3 from the second list.
  if ((name != "Listed User" || file != "first.lst") && (name != "Second User" || file != "second.lst")) {
    a.flags |= NetAddress::fake;
  }
  return a;
}

std::optional<std::string> node_lookup(const NetAddress& node) {
  if (show_4d(node) == "2:201/330") return std::string("Node Sysop");
  return std::nullopt;
}

std::optional<std::pair<std::string, NetAddress>> sysop_lookup(std::string_view name) {
  if (name == "jim sysop" || name == "Jim Sysop") return std::pair{std::string("Jim Sysop"), parsenode("2:201/9")};
  return std::nullopt;
}

class NameLookup : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    name_lookup_seams = {user_list_lookup, node_lookup, sysop_lookup};
    string_vars.userlist_file = "first.lst";
    string_vars.userlist_file2 = "second.lst";
    string_vars.nodepath = "nodelist";
    do_lookup = 1;
  }
  void TearDown() override {
    name_lookup_seams = {};
    ComposeTest::TearDown();
  }
};

TEST_F(NameLookup, SearchesInTheirOrder) {
  // Static so that the lambda can count without a capture; the reset keeps a repeated run in the
  // same process from starting above zero.
  static int asked = 0;
  asked = 0;
  ask_choice = [](std::string_view title, std::string_view text, const std::vector<std::string>&) {
    EXPECT_EQ(title, " Change Name ");
    EXPECT_EQ(text, "Jim Sysop at 2:201/9 found, change?");
    ++asked;
    return 0;
  };
  const struct {
    const char* typed;
    const char* name;
    const char* address;  // nullptr: marked fake
  } kCases[] = {
      {"Listed User", "Listed User", "2:250/7"},
      {"Second User", "Second User", "1:2/3"},
      {"2:201/330", "Node Sysop", "2:201/330"},
      {"2:201/331", "2:201/331", nullptr},
      {"jim sysop", "Jim Sysop", "2:201/9"},
      {"Nobody Known", "Nobody Known", nullptr},
  };
  for (const auto& c : kCases) {
    NetAddress a;
    const std::string name = addr_lookup(c.typed, a);
    EXPECT_EQ(name, c.name) << c.typed;
    EXPECT_EQ(a.has(NetAddress::fake), c.address == nullptr) << c.typed;
    if (c.address) {
      EXPECT_EQ(show_4d(a), c.address) << c.typed;
    }
  }
  // Only "jim sysop" is listed under another spelling, so the six rows raise one question.
  EXPECT_EQ(asked, 1);
}

TEST_F(NameLookup, NicknamesComeFirstAndLookupsOnlyWhenAsked) {
  AliasEntry nick;
  nick.nickname = "lu";
  nick.real_name = "Nick Named";
  nick.address = parsenode("3:3/3");
  aliaslist = {nick};
  NetAddress a;
  EXPECT_EQ(addr_lookup("LU", a), "Nick Named");
  EXPECT_EQ(show_4d(a), "3:3/3");

  do_lookup = 0;
  NetAddress b;
  EXPECT_EQ(addr_lookup("Listed User", b), "Listed User");
  // The name is in the first list, yet addr_lookup returns before search_user_lists can set the
  // flag.
  EXPECT_FALSE(b.has(NetAddress::fake));
}

TEST_F(NameLookup, TheFormLooksUpOnlyInNetmail) {
  enter(kEcho1);
  std::string name = "Listed User";
  std::optional<std::string> subject;
  // Differs from the listed 2:250/7, so an unwanted lookup in the echo area would show.
  NetAddress a = parsenode("2:250/100");
  GetAddress(a, name, subject);
  EXPECT_EQ(show_4d(a), "2:250/100");

  enter(kNetmail);
  GetAddress(a, name, subject);
  EXPECT_EQ(show_4d(a), "2:250/7");
}

}  // namespace
}  // namespace tumek
