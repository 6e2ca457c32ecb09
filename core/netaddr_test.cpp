/*
 * Checks parsing, the strict check of typed text, and display. The ParseNode fixture registers a
 * fixed default address, so an expected number that the text lacks can be traced to 2:250/100.
 * That source is a process-wide pointer, and the fixture clears it after each test because the
 * last test here depends on having none.
 */
#include "core/netaddr.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

NetAddress area_address() {
  NetAddress a;
  a.zone = 2;
  a.net = 250;
  a.node = 100;
  a.domain = "fidonet";  // the default's domain is never taken
  a.flags = NetAddress::fidonet;
  return a;
}

class ParseNode : public ::testing::Test {
 protected:
  void SetUp() override { set_address_default_source(&area_address); }
  void TearDown() override { set_address_default_source(nullptr); }
};

// Parses each text and shows the result again, so one row covers both directions. The long zone
// shows the clamp to INT32_MAX, and "250/100x" shows that the number before a stray character is
// lost, leaving node 0.
TEST_F(ParseNode, FormsCompletedFromDefault) {
  struct Case {
    const char* text;
    int32_t zone, net, node, point;
    const char* domain;  // nullptr: absent
    const char* shown;
  } cases[] = {
      {"300", 2, 250, 300, 0, nullptr, "2:250/300"},
      {".7", 2, 250, 100, 7, nullptr, "2:250/100.7"},
      {"1:1/1@fidonet", 1, 1, 1, 0, "fidonet", "1:1/1@fidonet"},
      {"0:5/6", 2, 5, 6, 0, nullptr, "2:5/6"},
      {"250/100x", 2, 250, 0, 0, nullptr, "2:250/0"},
      {"  2:240/5.3@net (xx)", 2, 240, 5, 3, "net", "2:240/5.3@net"},
      {"5/6)", 2, 5, 6, 0, nullptr, "2:5/6"},
      {"1:2/3\tsuffix", 1, 2, 3, 0, nullptr, "1:2/3"},
      {"77.8", 2, 250, 77, 8, nullptr, "2:250/77.8"},
      {"1:2/", 1, 2, 0, 0, nullptr, "1:2/0"},
      {"9999999999999:1/1", 2147483647, 1, 1, 0, nullptr, "2147483647:1/1"},
  };
  for (const auto& c : cases) {
    NetAddress a = parsenode(c.text);
    // Comparing the whole flag word also proves that fake is not set.
    EXPECT_EQ(a.flags, NetAddress::fidonet) << c.text;
    EXPECT_EQ(a.zone, c.zone) << c.text;
    EXPECT_EQ(a.net, c.net) << c.text;
    EXPECT_EQ(a.node, c.node) << c.text;
    EXPECT_EQ(a.point, c.point) << c.text;
    EXPECT_EQ(a.domain, c.domain ? std::optional<std::string>(c.domain) : std::nullopt) << c.text;
    EXPECT_EQ(show_address(a), c.shown) << c.text;
  }
}

TEST_F(ParseNode, FakeForLettersEmptyAndAbsent) {
  for (std::optional<std::string_view> text : {std::optional<std::string_view>("sysop"),
                                                std::optional<std::string_view>(""),
                                                std::optional<std::string_view>("   "),
                                                std::optional<std::string_view>()}) {
    NetAddress a = parsenode(text);
    EXPECT_TRUE(a.has(NetAddress::fake));
    EXPECT_EQ(show_address(a), "0:0/0");
    EXPECT_EQ(a.net, 250);  // default numbers kept
  }
  // The flags tell the two failures apart: unreadable text loses fidonet, while absent text keeps
  // it next to fake.
  EXPECT_FALSE(parsenode("sysop").has(NetAddress::fidonet));
  EXPECT_TRUE(parsenode(std::nullopt).has(NetAddress::fidonet));
}

// 65535 is the last number accepted, in all four places. The 20-digit node would overflow 32 bits
// if its digits were simply added up, so it must still come out as too large.
TEST(CheckAddressText, TheFormsThatFitTheHeader) {
  const struct {
    const char* text;
    AddressText want;
  } cases[] = {
      {"2:250/100.7@fidonet", AddressText::ok},
      {" 1:1/1 ", AddressText::ok},
      {"250/100", AddressText::ok},
      {"100", AddressText::ok},
      {"100.7", AddressText::ok},
      {".7", AddressText::ok},
      {"65535:65535/65535.65535", AddressText::ok},
      {"1:70000/70000", AddressText::too_large},
      {"1:1/1.70000", AddressText::too_large},
      {"1:1/99999999999999999999", AddressText::too_large},
      {"abc", AddressText::not_an_address},
      {"-1:-1/-1", AddressText::not_an_address},
      {"", AddressText::not_an_address},
      {"2:250", AddressText::not_an_address},
      {"2:250/1x00", AddressText::not_an_address},
      {"2:250/", AddressText::not_an_address},
      {"1:1/1@", AddressText::not_an_address},
      {".", AddressText::not_an_address},
  };
  for (const auto& c : cases) EXPECT_EQ(check_address_text(c.text), c.want) << c.text;
}

TEST(ShowAddress, FormsAndLimits) {
  NetAddress a;
  a.flags = NetAddress::fidonet;
  a.net = 250;
  a.node = 100;
  EXPECT_EQ(show_address(a), "250/100");  // zone 0 left out
  a.zone = 2;
  a.point = 4;
  a.domain = "fidonet";
  EXPECT_EQ(show_address(a), "2:250/100.4@fidonet");
  EXPECT_EQ(show_4d(a), "2:250/100.4");
  // The full text would be 12 characters up to and including the '@' plus 100 of domain, 112 in
  // all, and is cut to 79.
  a.domain = std::string(100, 'd');
  EXPECT_EQ(show_address(a).size(), 79u);

  NetAddress inet;
  inet.flags = NetAddress::internet;
  // Only the first 60 characters of an Internet address are shown, so "@host" disappears here.
  inet.domain = std::string(70, 'x') + "@host";
  EXPECT_EQ(show_address(inet), std::string(60, 'x'));
  EXPECT_EQ(show_4d(inet), std::string(60, 'x'));

  NetAddress bang;
  bang.flags = NetAddress::bangpath;
  // Covers no '!', one '!', more than two parts, and a path starting with '!', where the search
  // for the earlier '!' ends at index 0.
  struct {
    const char* path;
    const char* shown;
  } paths[] = {{"user", "user"}, {"host!user", "...host!user"}, {"a!b!c!d", "...!c!d"}, {"!a!b", "...!a!b"}};
  for (const auto& p : paths) {
    bang.domain = p.path;
    EXPECT_EQ(show_address(bang), p.shown) << p.path;
  }
}

// Uses no fixture, so no source is registered and only the node comes from the text.
TEST(ParseNodeDefault, AllZeroWithoutSource) {
  NetAddress a = parsenode("5");
  EXPECT_EQ(a.zone, 0);
  EXPECT_EQ(a.net, 0);
  EXPECT_EQ(a.node, 5);
}

}  // namespace
}  // namespace tumek
