#include "msgtext/stored_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tumek {
namespace {

// A base whose message text comes in the given pieces.
std::vector<std::string> pieces;
size_t next_piece = 0;
int closes = 0;

std::optional<std::string> read_piece(uint32_t) {
  if (next_piece >= pieces.size()) return std::nullopt;
  return pieces[next_piece++];
}
int close_message() {
  ++closes;
  return 1;
}

MsgBaseOps fake_base() {
  MsgBaseOps ops{};
  ops.ReadText = read_piece;
  ops.MsgClose = close_message;
  return ops;
}

TEST(StoredTextScan, FindsWhatTheScreenWouldShow) {
  struct Case {
    const char* pattern;
    std::vector<std::string> text;
    bool may_hold;
  };
  const Case cases[] = {
      {"needle", {"Hello\n", "a NEEDLE here\n"}, true},
      {"needle", {"Hello\n", "a nail here\n"}, false},
      {"needle", {"a nee", "dle cut in pieces\n"}, true},       // an over-long line in two pieces
      {"needle", {"a nee\n", "dle on two lines\n"}, false},     // the screen shows no match across lines
      {"needle", {"a ne\x8D" "ed\x8Dle\n"}, true},                // soft returns dropped
      {"needle", {"x ne\x8D\x8D\x8D", "\x8D" "edle\n"}, true},  // and across pieces
      {"old systems", {"the old\tsystems\n"}, true},            // a tab shown as blanks
      {"old-systems", {"the old\tsystems\n"}, false},
      {"needle", {}, false},
  };
  const MsgBaseOps base = fake_base();
  for (const Case& c : cases) {
    pieces = c.text;
    next_piece = 0;
    closes = 0;
    StoredTextScan scan(c.pattern);
    ASSERT_TRUE(scan.usable()) << c.pattern;
    EXPECT_EQ(scan.may_hold(base, 1), c.may_hold) << c.pattern << " in " << (c.text.empty() ? "" : c.text[0]);
    EXPECT_EQ(closes, 1);
  }
}

TEST(StoredTextScan, NotUsedWhereStoredBytesCouldMissThePattern) {
  EXPECT_FALSE(StoredTextScan("why?").usable());         // an unknown byte may be shown as '?'
  EXPECT_FALSE(StoredTextScan("\xD0\x98\xD0\x93").usable());  // beyond ASCII: decoded from any set
  EXPECT_FALSE(StoredTextScan("").usable());
  // Not usable: the text is to be read whole, so the look says "may".
  pieces = {"nothing\n"};
  next_piece = 0;
  EXPECT_TRUE(StoredTextScan("why?").may_hold(fake_base(), 1));
}

}  // namespace
}  // namespace tumek
