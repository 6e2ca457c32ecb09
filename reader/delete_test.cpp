// Deleting a message mends the reply links around it in the stored headers,
// or, when the base cannot delete it, leaves every file as it was.
#include "reader/delete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/fido.h"
#include "msgbase/quick.h"
#include "msgbase/test_support.h"
#include "msgtext/test_area.h"

namespace tumek {
namespace {

using msgtext_test::FidoMsg;
using msgtext_test::fido_bytes;
using testing_support::le16;
using testing_support::read_file;
using testing_support::write_file;

// Offsets into a stored message's bytes, each the start of a two-byte link that the tests
// overwrite with le16.
constexpr size_t kReplyToAt = 184, kNextReplyAt = 188;

class DeleteTest : public msgtext_test::AreaTest {
 protected:
  // Stored messages 2 to 6 (message numbers 1 to 5): 3 answers 2, 4 answers 3.
  void put_thread() {
    for (unsigned number = 2; number <= 6; ++number) {
      FidoMsg m;
      m.subject = "Message " + std::to_string(number);
      m.text = "Text " + std::to_string(number) + "\r";
      std::string bytes = fido_bytes(m);
      // Links hold file numbers, not message numbers. So 3.msg gets 2 as the message it answers
      // and 4 as its next reply, while 5.msg and 6.msg stay unlinked.
      if (number == 3 || number == 4) bytes.replace(kReplyToAt, 2, le16(number - 1));
      if (number == 2 || number == 3) bytes.replace(kNextReplyAt, 2, le16(number + 1));
      write_file(file(number), bytes);
    }
    make_area(AREA_ECHOMAIL);
    open_area();
  }
  std::string file(unsigned number) { return dir_.file(std::to_string(number) + ".msg"); }
  // Index 0 holds 2.msg, so before[2] is 4.msg.
  std::vector<std::string> snapshot() {
    std::vector<std::string> files;
    for (unsigned number = 2; number <= 6; ++number) files.push_back(read_file(file(number)));
    return files;
  }
};

TEST_F(DeleteTest, FidoDeleteCutsTheLinksToTheMessageAndNothingElse) {
  put_thread();
  const std::vector<std::string> before = snapshot();
  CurArea().curr_msg = 2;
  // The argument is a message number: the list starts at 2.msg, so message 2 is 3.msg, the middle
  // of the thread, with a link on either side to cut.
  ASSERT_TRUE(delete_message(2));  // 3.msg

  EXPECT_FALSE(testing_support::exists(file(3)));
  // The expected files are the old bytes with one link set to zero. Comparing whole files shows
  // that nothing else in them was rewritten.
  std::string parent = before[0], answer = before[2];
  parent.replace(kNextReplyAt, 2, le16(0));
  answer.replace(kReplyToAt, 2, le16(0));
  EXPECT_EQ(read_file(file(2)), parent);
  EXPECT_EQ(read_file(file(4)), answer);
  EXPECT_EQ(read_file(file(5)), before[3]);
  EXPECT_EQ(read_file(file(6)), before[4]);
  EXPECT_EQ(CurArea().msg_count, 4u);
  EXPECT_EQ(CurArea().curr_msg, 2u);  // the same number shows the next message
  // The files left are 2, 4, 5 and 6, so message number 2 now names 4.msg.
  EXPECT_EQ(FidoMsgnToUid(CurArea().curr_msg), 4u);
  EXPECT_FALSE(message);

  // Of four messages the fourth goes, leaving three. Number 4 is no longer below the count, so the
  // current message becomes 3.
  ASSERT_TRUE(delete_message(4));  // the last one: the reader goes to the new last
  EXPECT_EQ(CurArea().msg_count, 3u);
  EXPECT_EQ(CurArea().curr_msg, 3u);
}

TEST_F(DeleteTest, FidoDeleteThatFailsKeepsMessageAndLinks) {
  put_thread();
  const std::vector<std::string> before = snapshot();
  testing_support::Undeletable locked(file(3));
  // Where the file can still be deleted, the failure cannot be produced and the test has nothing
  // to check.
  if (!locked.works()) GTEST_SKIP() << "cannot make a file undeletable here";
  CurArea().curr_msg = 2;
  EXPECT_FALSE(delete_message(2));
  // The links are cut before the base tries its delete, so equal bytes here mean they were written
  // back, not that they were never touched.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(CurArea().msg_count, 5u);
  EXPECT_EQ(CurArea().curr_msg, 2u);
  EXPECT_EQ(FidoMsgnToUid(2), 3u);  // still in the area's list
  EXPECT_FALSE(delete_message(9));  // no such message
}

TEST_F(DeleteTest, HudsonDeleteMarksOnlyTheMessagesOwnRecords) {
  if (!make_hudson_area(AREA_ECHOMAIL)) GTEST_SKIP() << "Hudson fixture missing";
  ASSERT_EQ(open_area(), 1u);
  for (int i = 0; i < 2; ++i) {  // two more messages on board 1
    MessageRecord m;
    m.flags = MSG_NEW;
    m.from_name = "Ann Reader";
    m.to_name = "All";
    m.subject = "More " + std::to_string(i);
    ASSERT_EQ(CurBase().WriteHeader(m, WR_WITH_TEXT), kWriteOk);
    ASSERT_EQ(CurBase().WriteText("Hello\r"), kWriteOk);
    ASSERT_EQ(CurBase().WriteText(std::nullopt), kWriteOk);
  }
  ASSERT_EQ(open_area(), 3u);
  const std::string hdr = quick_file_path(dir_.path(), "msghdr.bbs");
  const std::string idx = quick_file_path(dir_.path(), "msgidx.bbs");
  const std::string txt = quick_file_path(dir_.path(), "msgtxt.bbs");
  // Message 3 answers message 2 in the header's own reply fields.
  std::string headers = read_file(hdr);
  // Records count from zero: the third record gets 2 at offset 2 as the message it answers, and
  // the second gets 3 at offset 4 as its reply.
  headers.replace(2 * kHudsonHeaderSize + 2, 2, le16(2));
  headers.replace(1 * kHudsonHeaderSize + 4, 2, le16(3));
  write_file(hdr, headers);
  const std::string index = read_file(idx), text = read_file(txt);
  // The board list counts from zero too, so entry 1 is the header record of message 2.
  const uint32_t record = QuickBoardList()[1];

  CurArea().curr_msg = 2;
  ASSERT_TRUE(delete_message(2));
  std::string expected_headers = headers;
  // The record stays in the file and only gains the deleted flag. Its own reply field keeps the 3,
  // since only links held by other messages are cut.
  expected_headers[record * kHudsonHeaderSize + 24] |= QA_DELETED;
  expected_headers.replace(2 * kHudsonHeaderSize + 2, 2, le16(0));  // the answer loses its link
  std::string expected_index = index;
  // The index entry stays in place as well, with its first two bytes set to 0xFFFF.
  expected_index.replace(record * kHudsonIndexSize, 2, le16(0xFFFF));
  EXPECT_EQ(read_file(hdr), expected_headers);
  EXPECT_EQ(read_file(idx), expected_index);
  EXPECT_EQ(read_file(txt), text);
  EXPECT_EQ(CurArea().msg_count, 2u);
  // Message 3 has moved down to number 2, which is also the new count.
  EXPECT_EQ(CurArea().curr_msg, 2u);
}

}  // namespace
}  // namespace tumek
