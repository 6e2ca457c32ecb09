#include "msgtext/msgid_index.h"

#include <gtest/gtest.h>

#include "msgtext/test_area.h"

namespace tumek {
namespace {

using Entry = MsgidIndex::Entry;

Entry entry(uint32_t uid, std::string msgid, std::string reply = "", uint32_t stored_parent = 0,
            std::vector<uint32_t> stored_answers = {}) {
  return Entry{uid, std::move(msgid), std::move(reply), stored_parent, std::move(stored_answers)};
}
using V = std::vector<uint32_t>;

MsgidIndex table_of(std::initializer_list<Entry> entries) {
  MsgidIndex index;
  for (const Entry& e : entries) index.put(e);
  return index;
}

TEST(MsgidIndex, DerivesLinksFromReplyAndMsgid) {
  // 1 answers 3 (stored later), 2 and 4 both answer 3, 5 answers a message
  // that is not here; blanks around a value do not count.
  const MsgidIndex index = table_of({
      entry(1, "2:1/1 00000002", "2:1/1 00000001"),
      entry(2, "2:1/1 00000003", " 2:1/1 00000001 "),
      entry(3, "2:1/1 00000001"),
      entry(4, "2:1/1 00000004", "2:1/1 00000001"),
      entry(5, "2:1/1 00000005", "2:1/9 00000099"),
  });
  EXPECT_EQ(index.parent(1), 3u);
  EXPECT_EQ(index.parent(2), 3u);
  EXPECT_EQ(index.parent(3), 0u);
  EXPECT_EQ(index.answers(3), (V{1, 2, 4}));
  EXPECT_EQ(index.parent(5), 0u);
  EXPECT_TRUE(index.parent_missing(5));
  EXPECT_FALSE(index.parent_missing(3));  // no REPLY: a root, nothing missing
  EXPECT_EQ(index.answers(5), V{});
}

TEST(MsgidIndex, CollidingMsgidsGoToTheNearestEarlierMessage) {
  // 2 and 5 carry the same MSGID (a serial used twice).
  const MsgidIndex index = table_of({
      entry(2, "1:1/1 abcd"),
      entry(4, "1:1/1 0001", "1:1/1 abcd"),
      entry(5, "1:1/1 abcd"),
      entry(7, "1:1/1 0002", "1:1/1 abcd"),
      entry(1, "1:1/1 0003", "1:1/1 abcd"),  // before both: the first
  });
  EXPECT_EQ(index.parent(4), 2u);
  EXPECT_EQ(index.parent(7), 5u);
  EXPECT_EQ(index.parent(1), 2u);
  EXPECT_EQ(index.answers(2), (V{1, 4}));
  EXPECT_EQ(index.answers(5), (V{7}));
}

TEST(MsgidIndex, StoredLinksWin) {
  MsgidIndex index = table_of({
      entry(1, "a"),
      entry(2, "b"),
      entry(3, "c", "a", 2),
      entry(4, "d"),
  });
  EXPECT_EQ(index.parent(3), 2u);
  EXPECT_EQ(index.answers(1), V{});
  EXPECT_EQ(index.answers(2), (V{3}));
  // A stored answer counts even when its own header names no parent.
  index.put(entry(1, "a", "", 0, {4}));
  EXPECT_EQ(index.answers(1), (V{4}));
  // A stored link to a message no longer here gives way to the derived one.
  index.erase(2);
  EXPECT_EQ(index.parent(3), 1u);
  EXPECT_EQ(index.answers(1), (V{3, 4}));
}

TEST(MsgidIndex, ControlIdsAtTheHeadOfTheText) {
  ControlIds ids;
  EXPECT_FALSE(take_control_ids("AREA:TEST\n", ids));
  EXPECT_FALSE(take_control_ids("\x01MSGID: 2:1/1 0001\n", ids));
  EXPECT_FALSE(take_control_ids("\x01REPLY:  2:1/2 0002\r\n", ids));
  EXPECT_FALSE(take_control_ids("\x01PID: x\n", ids));
  EXPECT_TRUE(take_control_ids("Hello\n", ids));
  EXPECT_EQ(ids.msgid, "2:1/1 0001");
  EXPECT_EQ(ids.reply, "2:1/2 0002");
}

class AreaMsgidIndexTest : public msgtext_test::AreaTest {
 protected:
  void TearDown() override {
    ForgetMsgidIndex();
    AreaTest::TearDown();
  }
  void put_message(uint32_t number, const std::string& msgid, const std::string& reply) {
    msgtext_test::FidoMsg m;
    m.text = "\x01MSGID: " + msgid + "\r";
    if (!reply.empty()) m.text += "\x01REPLY: " + reply + "\r";
    m.text += "Text\r";
    put(number, m);
  }
};

TEST_F(AreaMsgidIndexTest, BuiltOnceAndReadAgainForChangedMessages) {
  make_area(AREA_ECHOMAIL);
  put_message(1, "2:1/1 0002", "2:1/1 0001");
  put_message(2, "2:1/1 0001", "");
  put_message(5, "2:1/1 0003", "2:1/1 0001");
  ASSERT_EQ(open_area(), 3u);
  const uint64_t before = msgid_index_reads();
  EXPECT_EQ(ThreadParent(1), 2u);
  EXPECT_EQ(ThreadAnswers(2), (V{1, 3}));
  EXPECT_EQ(ThreadParent(3), 2u);
  EXPECT_EQ(msgid_index_reads() - before, 3u);  // each message read once

  // A message rewritten under a number the table knows is read again.
  put_message(5, "2:1/1 0003", "2:1/1 0002");
  MsgidIndexChanged(5);
  EXPECT_EQ(ThreadParent(3), 1u);
  EXPECT_EQ(msgid_index_reads() - before, 4u);

  // A message gone from the area is dropped.
  std::filesystem::remove(dir_.file("2.msg"));
  CurBase().AreaClose();
  ASSERT_EQ(open_area(), 2u);
  EXPECT_EQ(ThreadParent(1), 0u);
  EXPECT_EQ(ThreadAnswers(1), (V{2}));
  EXPECT_EQ(msgid_index_reads() - before, 4u);
}

}  // namespace
}  // namespace tumek

namespace tumek {
namespace {

// A JAM base a real tosser wrote: the MSGID and REPLY values come with the
// header, and the links derived from them agree with the stored ones.
TEST_F(AreaMsgidIndexTest, JamIdsComeWithTheHeader) {
  const std::string source = std::string(TUMEK_FIXTURES_DIR) + "/hpt-tossed/tossed";
  if (!std::filesystem::exists(source + "/jam.echo.jhr")) GTEST_SKIP() << "fixture missing";
  for (const char* ext : {".jhr", ".jdt", ".jdx"}) {
    std::filesystem::copy_file(source + "/jam.echo" + ext, dir_.file(std::string("jam.echo") + ext));
    std::filesystem::permissions(dir_.file(std::string("jam.echo") + ext), std::filesystem::perms::owner_all);
  }
  MsgArea& a = BaseTest::make_area(BASE_JAM, dir_.path(), AREA_ECHOMAIL);
  a.path = dir_.file("jam.echo");
  ASSERT_EQ(open_area(), 16u);
  MessagePtr h = CurBase().ReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->flags & MSG_IDS_IN_HEADER);
  EXPECT_EQ(h->reply, "2:5020/110 65e1a018");
  h.reset();
  EXPECT_EQ(ThreadParent(2), 1u);
  EXPECT_EQ(ThreadParent(14), 13u);
  EXPECT_EQ(ThreadAnswers(1), (V{2, 7, 13}));
  EXPECT_EQ(ThreadAnswers(2), (V{12}));
}

}  // namespace
}  // namespace tumek
