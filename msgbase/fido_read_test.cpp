// Reading a Fido area: the text reader around the first block, which comes
// in the same read as the header, and stored numbers turned into message
// numbers.
#include "core/normalc.h"
#include "msgbase/fido.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

using namespace testing_support;
using namespace std::string_literals;

class FidoFirstBlockTest : public FidoAreaTest {
 protected:
  void put_msg(uint32_t n, const std::string& subject, const std::string& text) {
    std::string header = field("From", 36) + field("To", 36) + field(subject, 72) + field("01 Jan 96  02:34:56", 20);
    header.resize(kFidoHeaderSize, '\0');
    write_file(dir_.file(std::to_string(n) + ".msg"), header + text);
  }
};

// Texts that end at or just past the first block's edge, with and without
// the terminating zero.
TEST_F(FidoFirstBlockTest, TextAtTheEdgeOfTheFirstBlock) {
  const std::string x(4094, 'x'), y(4095, 'y');
  struct Case {
    std::string stored;
    std::vector<std::string> lines;
  } cases[] = {
      {x + "\r", {x + "\n", ""}},
      {x + "\r\0"s, {x + "\n", ""}},
      {y, {y, ""}},
      {y + "\0"s, {y, ""}},
      {y + "z\r\0"s, {y, "z\n", ""}},
      {y + "\x8D" + "z", {y, "z"}},
  };
  for (const auto& c : cases) {
    put_msg(1, "S", c.stored);
    open_area();
    ASSERT_TRUE(FidoMsgReadHeader(1, RD_WITH_TEXT));
    EXPECT_EQ(read_all_lines(1), c.lines) << c.stored.size();
    FidoMsgClose();
  }
}

// A block read ahead belongs to its message only.
TEST_F(FidoFirstBlockTest, BlockReadAheadStaysWithItsMessage) {
  put_msg(1, "First", "one\r\0"s);
  put_msg(2, "Second", "two\r\0"s);
  open_area();
  ASSERT_TRUE(FidoMsgReadHeader(1, RD_WITH_TEXT));
  MessagePtr second = FidoMsgReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->subject, "Second");
  EXPECT_FALSE(FidoMsgReadText(2));
  ASSERT_TRUE(FidoMsgReadHeader(2, RD_WITH_TEXT));
  EXPECT_EQ(read_all_lines(2), (std::vector<std::string>{"two\n", ""}));
  ASSERT_TRUE(FidoMsgReadHeader(1, RD_WITH_TEXT));
  EXPECT_EQ(read_all_lines(1), (std::vector<std::string>{"one\n", ""}));
}

// A new message may take a number below the highest; numbers are then
// still found, before and after it.
TEST_F(FidoFirstBlockTest, StoredNumbersFoundInAnyOrder) {
  put_msg(5, "Five", "");
  put_msg(10, "Ten", "");
  open_area();
  EXPECT_EQ(FidoUidToMsgn(5), 1u);
  EXPECT_EQ(FidoUidToMsgn(10), 2u);
  EXPECT_EQ(FidoUidToMsgn(7), 0u);
  EXPECT_EQ(FidoUidToMsgn(11), 0u);
  MessageRecord m;
  clearmsg(m);
  m.flags = MSG_NEW;
  m.msgnum = 3;  // below stored numbers: the new message goes above them
  ASSERT_EQ(FidoMsgWriteHeader(m, WR_HEADER_ONLY), kWriteOk);
  ASSERT_EQ(m.msgnum, 11u);
  EXPECT_EQ(FidoUidToMsgn(11), 3u);
  EXPECT_EQ(FidoUidToMsgn(5), 1u);
  EXPECT_EQ(FidoUidToMsgn(10), 2u);
  EXPECT_EQ(FidoUidToMsgn(3), 0u);
}

}  // namespace
}  // namespace tumek
