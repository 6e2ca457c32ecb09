/*
 * Checks the Hudson message base byte for byte against files built by hand. Helpers turn a list of
 * StoredMsg into images of the five base files, the fixture stores them in a temporary directory,
 * and each test scans a board, calls the Quick functions and compares the files or the next scan
 * with what the layout demands. Three kinds of number must be kept apart throughout: a record's
 * position in the files, the number stored in it, and the message's place on its board. The
 * locking tests fork a second process that adds messages under the base's lock.
 */
#include "msgbase/quick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/date.h"
#include "core/normalc.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

using namespace testing_support;
using namespace std::string_literals;

// Length-prefixed field of `width` bytes; `pad` fills the rest (real bases
// leave garbage there).
std::string pascal(const std::string& text, size_t width, char pad = '\0') {
  // The length byte counts the text before the cut to width, so the caller must keep text within
  // width - 1 characters. A block of 255 characters gives length byte 0xff and leaves no room for
  // padding.
  std::string f(1, static_cast<char>(text.size()));
  f += text;
  f.resize(width, pad);
  return f;
}

unsigned le16_at(const std::string& b, size_t at) {
  // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended into the high
  // half. at() throws on a short file instead of reading past its end.
  return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}

// One stored message, laid out at the documented offsets of msghdr.bbs.
struct StoredMsg {
  // The designated initializers in the tests must name these fields in the order they are declared
  // here, so moving a field breaks them.
  int number = 1;
  int board = 1;
  std::string text;
  std::string to = "All", from = "Alice", subject = "Subject";
  std::string date = "03-15-96", time = "12:30";
  unsigned msg_attr = QA_LOCAL, net_attr = 0;
  unsigned dest_net = 0, dest_node = 0, orig_net = 0, orig_node = 0, dest_zone = 0, orig_zone = 0;
  // The header record keeps number while the index record gets this one. A value of zero or below
  // also keeps the message out of the counts build_base writes, as for a deleted message.
  std::optional<int> index_number = std::nullopt;  // index record's number when it differs
};

// The fields are joined strictly in offset order, since nothing but the widths before a field
// fixes its place: ten words and two zone bytes make 22, the cost word 24, three single bytes 27,
// then 6, 9, 36, 36 and 73 reach 187. The 0x7f padding in the names and subject shows up if a
// reader runs past the length byte.
std::string header_record(const StoredMsg& m, unsigned first, unsigned blocks) {
  std::string h = le16(static_cast<unsigned>(m.number)) + le16(0) + le16(0) + le16(0) + le16(first) + le16(blocks) +
                  le16(m.dest_net) + le16(m.dest_node) + le16(m.orig_net) + le16(m.orig_node) +
                  std::string(1, static_cast<char>(m.dest_zone)) + std::string(1, static_cast<char>(m.orig_zone)) +
                  le16(0) + std::string(1, static_cast<char>(m.msg_attr)) +
                  std::string(1, static_cast<char>(m.net_attr)) + std::string(1, static_cast<char>(m.board)) +
                  pascal(m.time, 6) + pascal(m.date, 9) + pascal(m.to, 36, '\x7f') + pascal(m.from, 36, '\x7f') +
                  pascal(m.subject, 73, '\x7f');
  EXPECT_EQ(h.size(), kHudsonHeaderSize);
  return h;
}

// Cuts text every 255 bytes, so 600 bytes become blocks of 255, 255 and 90. Empty text gives no
// block at all, unlike the writer under test, which stores one block of length 0. The 0xee filler
// would surface in a line if the length byte were ignored.
std::string text_blocks(const std::string& text) {
  std::string out;
  for (size_t pos = 0; pos < text.size(); pos += 255) out += pascal(text.substr(pos, 255), kHudsonBlockSize, '\xee');
  return out;
}

struct Base {
  std::string info, idx, hdr, txt, toidx;
};

// Numbers text blocks in the order the messages are given, one record per message in each of the
// three record files. The board of a message must be 1 to 200, because it indexes the active
// counts directly.
Base build_base(const std::vector<StoredMsg>& msgs, int highest) {
  Base b;
  std::array<unsigned, 200> active{};
  unsigned total = 0;
  for (const auto& m : msgs) {
    // The block count before appending is the message's first block. In sample() the fifth message
    // starts at block 4 and takes 4, 5 and 6, which puts the sixth at block 7.
    unsigned first = static_cast<unsigned>(b.txt.size() / kHudsonBlockSize);
    std::string blocks = m.text.empty() ? "" : text_blocks(m.text);
    b.txt += blocks;
    b.hdr += header_record(m, first, static_cast<unsigned>(blocks.size() / kHudsonBlockSize));
    int index_number = m.index_number.value_or(m.number);
    // The mask turns -1 into 0xffff, the two bytes ff ff that mark a deleted message in the index.
    b.idx += le16(static_cast<unsigned>(index_number) & 0xffff) + std::string(1, static_cast<char>(m.board));
    b.toidx += pascal(m.to, 36, '\x7f');
    // Counting follows the index number alone. A message deleted only in its header is still
    // counted, so sample() gives a total of 4: two on board 1 and one each on boards 2 and 3.
    if (index_number > 0) {
      ++active[static_cast<size_t>(m.board - 1)];
      ++total;
    }
  }
  b.info = le16(1) + le16(static_cast<unsigned>(highest)) + le16(total);
  for (unsigned a : active) b.info += le16(a);
  return b;
}

class QuickTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    // Both are globals, so they are set before each test to give it the same start whatever ran
    // before.
    stripSoft = 1;
    rot13 = 0;
  }
  void TearDown() override {
    // The base's files stay open between scans. They are closed before the fixture's own teardown
    // so that no handle of this test's directory reaches the next test.
    QuickCloseFiles();
    BaseTest::TearDown();
  }
  // lastread.bbs and current.bbs are left out on purpose: a base may lack them, and the tests that
  // need them write their own.
  void store(const Base& b) {
    write_file(dir_.file("msginfo.bbs"), b.info);
    write_file(dir_.file("msgidx.bbs"), b.idx);
    write_file(dir_.file("msghdr.bbs"), b.hdr);
    write_file(dir_.file("msgtxt.bbs"), b.txt);
    write_file(dir_.file("msgtoidx.bbs"), b.toidx);
  }
  std::string file(const char* name) { return read_file(dir_.file(name)); }
  Base snapshot() {
    return Base{file("msginfo.bbs"), file("msgidx.bbs"), file("msghdr.bbs"), file("msgtxt.bbs"), file("msgtoidx.bbs")};
  }
  // Compares file by file and names the first differing offset.
  static void expect_same(const Base& a, const Base& b) {
    auto same = [](const char* name, const std::string& x, const std::string& y) {
      // The four-iterator form stops at the end of the shorter string. When one file is a prefix
      // of the other, the reported offset is the shorter size.
      auto diff = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
      EXPECT_TRUE(x == y) << name << ": sizes " << x.size() << "/" << y.size() << ", first difference at "
                          << (diff.first - x.begin());
    };
    same("msginfo", a.info, b.info);
    same("msgidx", a.idx, b.idx);
    same("msghdr", a.hdr, b.hdr);
    same("msgtxt", a.txt, b.txt);
    same("msgtoidx", a.toidx, b.toidx);
  }

  // The first line of 300 bytes crosses the block border at 255, and the text ends without a
  // carriage return, so its last line must be read back without a newline.
  const std::string long_text = std::string(300, 'a') + "\r" + std::string(299, 'b');  // 600 bytes

  // Board 1 holds records 0 and 4; the others are another board, deleted,
  // numbered 0 in the index, or deleted in the header only.
  std::vector<StoredMsg> sample() {
    // Record position, stored number and place on the board differ here: position 4 holds number
    // 5, which is message 2 of board 1. Many tests below rely on exactly this record.
    std::vector<StoredMsg> m(6);
    m[0] = StoredMsg{.number = 1, .board = 1, .text = "Hello\r\nthere\r"};
    m[1] = StoredMsg{.number = 2, .board = 2, .text = "other board\r"};
    m[2] = StoredMsg{.number = 3, .board = 1, .text = "deleted\r", .index_number = -1};
    m[3] = StoredMsg{.number = 4, .board = 1, .text = "zero\r", .index_number = 0};
    m[4] = StoredMsg{.number = 5, .board = 1, .text = long_text};
    m[5] = StoredMsg{.number = 6, .board = 3, .text = "gone\r", .msg_attr = QA_DELETED};
    return m;
  }
};

TEST_F(QuickTest, ScanTakesOnlyLiveMessagesOfTheBoard) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  EXPECT_EQ(open_area(), 2u);
  EXPECT_EQ(QuickBoardList(), (std::vector<uint32_t>{0, 4}));
  EXPECT_EQ(CurArea().status, 1);
  EXPECT_EQ(CurArea().lowest, 1u);
  // Board 1 holds numbers 1 and 5; 2 is on board 2, 3 and 4 are gone.
  const struct {
    uint32_t msgn, number;
  } kMap[] = {{1, 1}, {2, 5}};
  for (const auto& m : kMap) {
    EXPECT_EQ(QuickMsgnToUid(m.msgn), m.number);
    EXPECT_EQ(QuickUidToMsgn(m.number), m.msgn);
  }
  // Numbers 6 and 7 cover the two remaining misses: 6 lives on board 3, and 7 is in no record.
  for (uint32_t other : {0u, 2u, 3u, 4u, 6u, 7u}) EXPECT_EQ(QuickUidToMsgn(other), 0u) << other;
  EXPECT_EQ(QuickMsgnToUid(0), 0u);
  EXPECT_EQ(QuickMsgnToUid(3), 0u);

  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 3);
  // The scan goes by the index, which still lists number 6, so it counts one message. The deleted
  // bit in the header is noticed only when that header is read.
  EXPECT_EQ(open_area(), 1u);
  EXPECT_FALSE(QuickMsgReadHeader(1, RD_WITH_TEXT));  // deleted in its header
}

TEST_F(QuickTest, ReadsHeaderAndTextBlocks) {
  auto msgs = sample();
  // 35 characters fill the recipient field completely, leaving no padding byte to end the name;
  // the length byte alone must stop it before the sender field that follows.
  msgs[4].to = std::string(35, 'T');
  msgs[4].from = "Bob";
  msgs[4].dest_zone = 2, msgs[4].dest_net = 250, msgs[4].dest_node = 100;
  msgs[4].orig_zone = 1, msgs[4].orig_net = 1, msgs[4].orig_node = 7;
  msgs[4].date = "07-31-99";
  msgs[4].time = "16:56";
  store(build_base(msgs, 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_NETMAIL, 1);
  open_area();

  MessagePtr m = QuickMsgReadHeader(2, RD_WITH_TEXT);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->msgnum, 5u);
  EXPECT_EQ(m->to_name, std::string(35, 'T'));
  EXPECT_EQ(m->from_name, "Bob");
  EXPECT_EQ(m->subject, "Subject");
  EXPECT_STREQ(itime(m->date_written), "1999-07-31 16:56:00");
  EXPECT_EQ(m->to_addr.zone, 2);
  EXPECT_EQ(m->to_addr.net, 250);
  EXPECT_EQ(m->to_addr.node, 100);
  EXPECT_EQ(m->from_addr.zone, 1);
  EXPECT_EQ(m->from_addr.node, 7);
  EXPECT_TRUE(m->from_addr.has(NetAddress::fidonet));
  EXPECT_EQ(m->attrib, ATTR_LOCAL);
  // The header must be read with RD_WITH_TEXT before its lines are. Once the lines have been read
  // to the end, a further text read returns nothing.
  EXPECT_EQ(read_all_lines(2), (std::vector<std::string>{std::string(300, 'a') + "\n", std::string(299, 'b')}));
  EXPECT_FALSE(QuickMsgReadText(2));

  ASSERT_TRUE(QuickMsgReadHeader(1, RD_WITH_TEXT));
  // The line feed after the first carriage return is dropped and does not start a line of its own.
  // Text that ends in a carriage return yields one empty last line.
  EXPECT_EQ(read_all_lines(1), (std::vector<std::string>{"Hello\n", "there\n", ""}));
  EXPECT_FALSE(QuickMsgReadHeader(3, RD_WITH_TEXT));
  EXPECT_FALSE(QuickMsgReadHeader(0, RD_WITH_TEXT));
}

TEST_F(QuickTest, MapsAttributeBits) {
  struct Case {
    unsigned msg_attr, net_attr;
    MsgAttributes expected;
  } cases[] = {
      {QA_PRIVATE, 0, ATTR_PRIVATE},   {QA_RECEIVED, 0, ATTR_RECEIVED},  {QA_LOCAL, 0, ATTR_LOCAL},
      {QA_HIGH, 0, ATTR_HOLD},         {QA_NETMAIL | QA_NET_OUT | QA_ECHO_OUT, 0, 0},
      {0, 0x01, ATTR_KILL_SENT},       {0, 0x02, ATTR_SENT},             {0, 0x04, ATTR_FILE_ATTACHED},
      {0, 0x08, ATTR_CRASH},           {0, 0x10, ATTR_RECEIPT_REQUEST},  {0, 0x20, ATTR_AUDIT_REQUEST},
      {0, 0x40, ATTR_IS_RECEIPT},      {0, 0x80, ATTR_DIRECT},
  };
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  for (const auto& c : cases) {
    // Each case rewrites the base and scans it again before reading. The three bits in the fifth
    // case describe routing and export, so they must leave the attributes at 0 and not turn into
    // some other flag.
    store(build_base({StoredMsg{.number = 1, .board = 1, .text = "x", .msg_attr = c.msg_attr, .net_attr = c.net_attr}},
                     1));
    open_area();
    MessagePtr m = QuickMsgReadHeader(1, RD_HEADER_ONLY);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->attrib, c.expected) << c.msg_attr << "/" << c.net_attr;
  }
}

TEST_F(QuickTest, RejectsRecordsBeyondTheFiles) {
  Base b = build_base(sample(), 6);
  // Eight blocks shrink to six, numbered 0 to 5, while record 4 claims 4 to 6. Even a read of the
  // header alone refuses such a message; message 1, in block 0, is unaffected.
  b.txt.resize(b.txt.size() - 2 * kHudsonBlockSize);  // record 4 lacks its last block
  store(b);
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  open_area();
  EXPECT_TRUE(QuickMsgReadHeader(1, RD_HEADER_ONLY));
  EXPECT_FALSE(QuickMsgReadHeader(2, RD_HEADER_ONLY));
  // Four whole records and 100 of the 187 bytes of the fifth remain, so message 2 has no complete
  // header.
  b.hdr.resize(4 * kHudsonHeaderSize + 100);
  store(b);
  open_area();
  EXPECT_FALSE(QuickMsgReadHeader(2, RD_HEADER_ONLY));
}

TEST_F(QuickTest, LastReadWordsBecomeMessageNumbers) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  struct Case {
    unsigned last, cur;
    bool have_current;
    uint32_t lastread_msg, curr_msg;
  } cases[] = {
      {5, 0, false, 2, 2},  // number 5 is message 2; no current.bbs: current follows
      {0, 1, true, 0, 1},   // nothing read yet; number 1 is message 1
      {4, 3, true, 1, 1},   // numbers gone: the last message below them
      {9, 9, true, 2, 2},   // above the highest: the last message
  };
  for (const auto& c : cases) {
    // One user's record is 400 bytes, and board 1 is its first word. The words hold stored
    // numbers, which the scan must turn into places on the board.
    std::string words(400, '\0');
    words.replace(0, 2, le16(c.last));
    write_file(dir_.file("lastread.bbs"), words);
    // A copy left by an earlier case would hide what happens when the file is missing, so it is
    // removed before each case decides whether to write one.
    std::filesystem::remove(dir_.file("current.bbs"));
    if (c.have_current) write_file(dir_.file("current.bbs"), std::string(400, '\0').replace(0, 2, le16(c.cur)));
    open_area();
    EXPECT_EQ(CurArea().lastread_msg, c.lastread_msg) << c.last;
    EXPECT_EQ(CurArea().curr_msg, c.curr_msg) << c.cur;
  }
}

TEST_F(QuickTest, SetLastWritesMessageNumbersAndKeepsOtherUsers) {
  store(build_base(sample(), 6));
  // 2800 bytes are the records of seven users. Only the first two bytes, board 1 in the first
  // record, may change; a file cut to 400 bytes would lose the other six users.
  write_file(dir_.file("lastread.bbs"), std::string(2800, '\x55'));
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  open_area();
  CurArea().curr_msg = 2;
  ASSERT_EQ(QuickAreaSetLast(CurArea()), 1);
  std::string last = file("lastread.bbs");
  ASSERT_EQ(last.size(), 2800u);
  EXPECT_EQ(last.substr(0, 2), le16(5));  // message 2 of the board is number 5
  EXPECT_EQ(last.substr(2), std::string(2798, '\x55'));  // other boards and users as they were
  // The file did not exist, so it is created at the full size of one user's record and not just
  // long enough for the one word.
  EXPECT_EQ(file("current.bbs").size(), 400u);
  EXPECT_EQ(file("current.bbs").substr(0, 2), le16(5));
}

MessagePtr make_new(const std::string& from) {
  auto m = std::make_unique<MessageRecord>();
  m->flags = MSG_NEW;
  m->from_name = from;
  m->to_name = "Bob";
  m->subject = "New";
  // These attributes are spread over both header bytes: local and private go to offset 24, crash
  // to offset 25. In-transit has no Hudson bit and must vanish without disturbing the others.
  m->attrib = ATTR_LOCAL | ATTR_PRIVATE | ATTR_CRASH | ATTR_IN_TRANSIT;
  // The seconds are there to be lost: the header stores hours and minutes only, so 04:05:06 is
  // kept as 04:05.
  m->date_written = parsedate("02 Mar 26  04:05:06");
  m->to_addr.zone = 2, m->to_addr.net = 250, m->to_addr.node = 200;
  m->from_addr.zone = 2, m->from_addr.net = 250, m->from_addr.node = 100;
  return m;
}

TEST_F(QuickTest, WritesNewMessagesByteForByte) {
  Base before = build_base(sample(), 6);
  store(before);
  make_area(BASE_HUDSON, dir_.path(), AREA_NETMAIL, 1);
  open_area();

  // The last block is one that is not full. 600 characters end in a block of 90; 500 and 10 arrive
  // in two pieces but fill two blocks exactly, so an empty third follows; no text at all still
  // takes one empty block.
  struct Case {
    std::vector<std::string> pieces;
    std::vector<size_t> block_lengths;
  } cases[] = {
      {{std::string(600, 'x')}, {255, 255, 90}},
      {{std::string(500, 'y'), std::string(10, 'z')}, {255, 255, 0}},
      {{}, {0}},
  };
  Base expected = before;
  int number = 6;
  for (const auto& c : cases) {
    MessagePtr m = make_new(std::string(40, 'F'));
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    // The number is assigned as soon as the header call returns, before any text: 7, 8 and 9 for
    // the three cases, one above the highest number each time.
    EXPECT_EQ(m->msgnum, static_cast<uint32_t>(++number));
    for (const auto& p : c.pieces) ASSERT_EQ(QuickMsgWriteText(p), kWriteOk);
    ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
    QuickMsgClose();

    std::string all;
    for (const auto& p : c.pieces) all += p;
    // The sender of 40 characters is cut to the 35 the field can hold. The netmail area adds the
    // netmail and outgoing bits, which the message's own attributes do not mention.
    StoredMsg s{.number = number, .board = 1, .text = {}, .to = "Bob", .from = std::string(35, 'F'),
                .subject = "New", .date = "03-02-26", .time = "04:05",
                .msg_attr = QA_LOCAL | QA_PRIVATE | QA_NETMAIL | QA_NET_OUT, .net_attr = 0x08,
                .dest_net = 250, .dest_node = 200, .orig_net = 250, .orig_node = 100, .dest_zone = 2,
                .orig_zone = 2};
    unsigned first = static_cast<unsigned>(expected.txt.size() / kHudsonBlockSize);
    size_t pos = 0;
    // The slices follow the expected lengths, not the pieces, so text from two calls must be
    // joined across block borders. Taking 0 characters at the very end of the string is valid and
    // gives the empty closing block.
    for (size_t len : c.block_lengths) {
      std::string block = pascal(all.substr(pos, len), kHudsonBlockSize);
      expected.txt += block;
      pos += len;
    }
    std::string rec = header_record(s, first, static_cast<unsigned>(c.block_lengths.size()));
    // header_record pads with 0x7f, so the bytes after each text are cleared to match the writer.
    // For the subject "New" that is offsets 118 to 186; the full 35-character sender leaves
    // nothing to clear.
    for (size_t f : {42u, 78u, 114u}) {  // we pad with zeros
      size_t width = f == 114 ? 73 : 36;
      size_t len = static_cast<unsigned char>(rec[f]);
      std::fill(rec.begin() + static_cast<long>(f + 1 + len), rec.begin() + static_cast<long>(f + width), '\0');
    }
    expected.hdr += rec;
    expected.idx += le16(static_cast<unsigned>(number)) + "\x01"s;
    expected.toidx += rec.substr(42, 36);
  }
  // Three new messages raise the total from 4 to 7 and board 1 from 2 to 5. Boards 2 and 3 keep
  // their 1, and the other 197 boards take 394 zero bytes.
  expected.info = le16(1) + le16(9) + le16(4 + 3) + le16(2 + 3) + le16(1) + le16(1) + std::string(394, '\0');
  expect_same(snapshot(), expected);

  open_area();
  EXPECT_EQ(CurArea().msg_count, 5u);
  MessagePtr back = QuickMsgReadHeader(3, RD_WITH_TEXT);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->attrib, ATTR_LOCAL | ATTR_PRIVATE | ATTR_CRASH);  // in-transit has no bit here
  EXPECT_EQ(read_all_lines(3), (std::vector<std::string>{std::string(600, 'x')}));
}

// A new message's text blocks are written first; its header, index records
// and the counts only once the text has ended, the counts last. A stop
// while the text is written leaves the message unseen and uncounted.
TEST_F(QuickTest, NewMessageTextIsWrittenBeforeItsRecordsAndCounts) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  open_area();
  const Base before = snapshot();
  MessagePtr m = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::string(600, 't')), kWriteOk);
  Base during = snapshot();
  EXPECT_GT(during.txt.size(), before.txt.size());
  // The text file has grown and is replaced by its old image, so the comparison covers just the
  // four files that must not have changed yet.
  during.txt = before.txt;
  expect_same(during, before);

  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  const Base after = snapshot();
  EXPECT_EQ(after.idx.size(), before.idx.size() + kHudsonIndexSize);
  EXPECT_EQ(after.hdr.size(), before.hdr.size() + kHudsonHeaderSize);
  EXPECT_EQ(le16_at(after.info, 2), 7u);  // highest number
  EXPECT_EQ(open_area(), 3u);
  EXPECT_EQ(read_all_lines(3), (std::vector<std::string>{std::string(600, 't')}));

  // A stored message rewritten with its text: the old header, pointing at
  // the old text, stands until the new text is written.
  const Base stored = snapshot();
  MessagePtr old = QuickMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(old);
  old->subject = "Changed";
  // The rewrite starts from a header read without text, and nothing but msgtxt.bbs may change
  // until the closing call. Text written over the old blocks would leave a damaged message if the
  // program stopped here.
  ASSERT_EQ(QuickMsgWriteHeader(*old, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("New text\r"), kWriteOk);
  during = snapshot();
  during.txt = stored.txt;
  expect_same(during, stored);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  // Reading the message back shows that the header now points at the new blocks, something the
  // comparison above cannot show because it leaves the text file out.
  MessagePtr back = QuickMsgReadHeader(1, RD_WITH_TEXT);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->subject, "Changed");
  EXPECT_EQ(read_all_lines(1), (std::vector<std::string>{"New text\n", ""}));

  // Closed before any text came: the header change stands, the text stays.
  back->subject = "Again";
  ASSERT_EQ(QuickMsgWriteHeader(*back, WR_WITH_TEXT), kWriteOk);
  // No text call came between the header call and the close, not even the closing one, which would
  // have ended an empty text.
  QuickMsgClose();
  back = QuickMsgReadHeader(1, RD_WITH_TEXT);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->subject, "Again");
  EXPECT_EQ(read_all_lines(1), (std::vector<std::string>{"New text\n", ""}));
}

// Reply links as Hudson software keeps them: the answer's previous-reply
// word names the answered number, the answered message's next-reply word
// its first answer; both are stored numbers, read as positions on the
// board.
TEST_F(QuickTest, RepliesAreLinkedByStoredNumbers) {
  store(build_base(sample(), 6));  // board 1: numbers 1 and 5
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  open_area();
  std::vector<uint32_t> answers;
  for (int i = 0; i < 2; ++i) {
    MessagePtr m = make_new("Ann");
    // The record carries a place on the board, while QuickMsgLinkReply below takes stored numbers:
    // 5 for the answered message and 7 or 8 for the answer. The call returns 1 for the second
    // answer too, although the link already names the first.
    m->reply_to = 2;  // message 2 of the board, number 5
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
    answers.push_back(m->msgnum);
    EXPECT_EQ(QuickMsgLinkReply(5, m->msgnum), 1);
  }
  EXPECT_EQ(answers, (std::vector<uint32_t>{7, 8}));
  const std::string hdr = file("msghdr.bbs");
  // The sample fills records 0 to 5, so the two answers are records 6 and 7. Offset 2 in a record
  // is the previous reply and offset 4 the next.
  const size_t answered = 4 * kHudsonHeaderSize, first = 6 * kHudsonHeaderSize, second = 7 * kHudsonHeaderSize;
  EXPECT_EQ(le16_at(hdr, answered + 4), 7u);  // the first answer stays the link
  EXPECT_EQ(le16_at(hdr, answered + 2), 0u);
  EXPECT_EQ(le16_at(hdr, first + 2), 5u);
  EXPECT_EQ(le16_at(hdr, second + 2), 5u);
  EXPECT_EQ(le16_at(hdr, first + 4), 0u);

  // After this scan board 1 holds numbers 1, 5, 7 and 8 as messages 1 to 4, which is why the
  // stored link 7 reads back as message 3.
  open_area();
  MessagePtr back = QuickMsgReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->replies[0], 3u);
  MessagePtr answer = QuickMsgReadHeader(3, RD_HEADER_ONLY);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->reply_to, 2u);
  // A link to a number that is not on the board reads as none, and an
  // update leaves its bytes alone.
  EXPECT_EQ(QuickMsgLinkReply(2, 7), 0);  // number 2 is on board 2
  answer->subject = "Changed";
  ASSERT_EQ(QuickMsgWriteHeader(*answer, WR_HEADER_ONLY), kWriteOk);
  EXPECT_EQ(le16_at(file("msghdr.bbs"), first + 2), 5u);
}

TEST_F(QuickTest, TimesRoundTripAsLocalWallClockAroundClockChanges) {
  // Central European clocks went forward at 02:00 on 31 March 2024 and back at 03:00 on 27
  // October. The cases lie on both sides of the hour from 02:00 to 03:00 but not in it, since that
  // hour is missing in March and occurs twice in October.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  store(build_base({}, 0));
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  open_area();
  struct Case {
    const char* fido_form;  // the same local time as the Fido header holds it
    const char* date;
    const char* time;
  } cases[] = {
      {"30 Mar 24  12:00:00", "03-30-24", "12:00"}, {"31 Mar 24  01:30:00", "03-31-24", "01:30"},
      {"31 Mar 24  03:30:00", "03-31-24", "03:30"}, {"26 Oct 24  12:00:00", "10-26-24", "12:00"},
      {"27 Oct 24  01:30:00", "10-27-24", "01:30"}, {"27 Oct 24  03:30:00", "10-27-24", "03:30"},
      {"28 Oct 24  12:00:00", "10-28-24", "12:00"},
  };
  for (const auto& c : cases) {
    const time_t t = parsedate(c.fido_form);
    MessagePtr m = make_new("Ann");
    m->date_written = t;
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
    const uint32_t n = open_area();
    // A time shifted by an hour on reading or writing would move further with each rewrite, so the
    // loop repeats the round trip and checks the stored text every time.
    for (int rewrite = 0; rewrite < 3; ++rewrite) {  // every rewrite stores what it read
      MessagePtr back = QuickMsgReadHeader(n, RD_HEADER_ONLY);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->date_written, t) << c.fido_form;
      ASSERT_EQ(QuickMsgWriteHeader(*back, WR_WITH_TEXT), kWriteOk);
      ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
      const std::string hdr = file("msghdr.bbs");
      // The base started empty and has messages on one board only, so message n is record n - 1.
      // The text of the time begins at 28 and that of the date at 34, one past their length bytes.
      const size_t at = static_cast<size_t>(n - 1) * kHudsonHeaderSize;
      EXPECT_EQ(hdr.substr(at + 28, 5), c.time) << c.fido_form;
      EXPECT_EQ(hdr.substr(at + 34, 8), c.date) << c.fido_form;
    }
  }
}

TEST_F(QuickTest, UpdatesAndDeletesStoredMessages) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  open_area();
  Base before = snapshot();

  MessagePtr m = QuickMsgReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(m);
  // The write below must find its record through the message it is given. Falling back on the
  // header read last would change record 0 instead of record 4.
  QuickMsgReadHeader(1, RD_HEADER_ONLY);  // another header read in between
  m->attrib |= ATTR_RECEIVED;
  m->times_read = 3;
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  Base after = snapshot();
  EXPECT_EQ(after.txt, before.txt);
  EXPECT_EQ(after.hdr.substr(0, 4 * kHudsonHeaderSize), before.hdr.substr(0, 4 * kHudsonHeaderSize));
  const size_t rec4 = 4 * kHudsonHeaderSize;
  EXPECT_EQ(after.hdr.substr(rec4 + 6, 2), le16(3));
  EXPECT_EQ(static_cast<uint8_t>(after.hdr[rec4 + 24]), QA_LOCAL | QA_RECEIVED);
  // These four bytes are the first block and the number of blocks. A header-only write must carry
  // them over, or the message would lose its text.
  EXPECT_EQ(after.hdr.substr(rec4 + 8, 4), before.hdr.substr(rec4 + 8, 4));  // text blocks kept

  // Delete takes the stored number, 5, and not the place on the board, which is 2.
  ASSERT_EQ(QuickMsgDelete(5), 1);
  after = snapshot();
  EXPECT_EQ(static_cast<uint8_t>(after.hdr[rec4 + 24]) & QA_DELETED, QA_DELETED);
  // Only the number becomes -1; the board byte stays, and so does the record, so the records after
  // it keep their positions in the files.
  EXPECT_EQ(after.idx.substr(4 * 3, 3), "\xff\xff\x01"s);
  // lowest, highest, total and board 1 lose the message; the rest stays
  EXPECT_EQ(after.info.substr(0, 8), le16(1) + le16(6) + le16(3) + le16(1));
  EXPECT_EQ(after.info.substr(8), before.info.substr(8));
  EXPECT_EQ(open_area(), 1u);
  // Number 5 is no longer on the board, so a second delete does nothing and the counts cannot drop
  // twice.
  EXPECT_EQ(QuickMsgDelete(5), 0);
}

TEST_F(QuickTest, DeleteThatCannotWriteEveryRecordChangesNothing) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  open_area();
  const Base before = snapshot();
  // The deletion touches header, index and counts. Blocking the index or the counts in turn shows
  // that a failure in either leaves no half-deleted message, such as a header marked deleted
  // beside a live index entry.
  for (const char* name : {"msgidx.bbs", "msginfo.bbs"}) {
    SCOPED_TRACE(name);
    // The flag is lifted at the end of each round, so the second round blocks msginfo.bbs alone.
    Immutable locked(dir_.file(name));
    if (!locked.works()) GTEST_SKIP() << "needs root for the immutable flag";
    EXPECT_EQ(QuickMsgDelete(5), 0);
    expect_same(snapshot(), before);
  }
  EXPECT_EQ(open_area(), 2u);
  ASSERT_TRUE(QuickMsgReadHeader(2, RD_HEADER_ONLY));
}

TEST_F(QuickTest, CountsChangeByTheDifferenceOnlyWhenMessagesComeAndGo) {
  Base b = build_base(sample(), 6);
  // The scan finds 2 messages but the stored count says 9. Writing back the count found would give
  // 3 after one addition; adding the difference gives 10.
  b.info.replace(6, 2, le16(9));  // board 1 counts differently from what we find
  store(b);
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  ASSERT_EQ(open_area(), 2u);

  MessagePtr m = QuickMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(m);
  m->attrib |= ATTR_RECEIVED;
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  EXPECT_EQ(file("msginfo.bbs"), b.info);  // a header update leaves the counts alone

  MessagePtr fresh = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  // lowest, highest, total, board 1; the other boards as they were
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(7) + le16(5) + le16(10));
  EXPECT_EQ(file("msginfo.bbs").substr(8), b.info.substr(8));

  // A deleted message leaves the counts, and a new one after it adds itself.
  ASSERT_EQ(QuickMsgDelete(1), 1);
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(7) + le16(4) + le16(9));
  MessagePtr after = make_new("Bob");
  ASSERT_EQ(QuickMsgWriteHeader(*after, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  // The highest number stays 7 after the deletion, so the new message becomes 8 and no number is
  // used again. The total goes 4, 5, 4, 5 and the board's word 9, 10, 9, 10.
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(8) + le16(5) + le16(10));
}

TEST_F(QuickTest, HeaderChangedInPlaceKeepsItsExportState) {
  struct Case {
    uint32_t area_flags;
    unsigned stored;
  } cases[] = {
      {AREA_NETMAIL, QA_NETMAIL},                    // came in: stays in
      {AREA_NETMAIL, QA_NETMAIL | QA_NET_OUT},       // ours, not yet sent: still to go
      {AREA_ECHOMAIL, 0},                            // tossed echomail is not sent again
      {AREA_ECHOMAIL, QA_ECHO_OUT},
      {AREA_LOCAL, QA_ECHO_OUT},
  };
  for (const auto& c : cases) {
    store(build_base({StoredMsg{.number = 1, .board = 1, .text = "x\r", .msg_attr = QA_LOCAL | c.stored}}, 1));
    make_area(BASE_HUDSON, dir_.path(), c.area_flags, 1);
    open_area();
    MessagePtr m = QuickMsgReadHeader(1, RD_HEADER_ONLY);
    ASSERT_TRUE(m);
    m->attrib |= ATTR_RECEIVED;
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
    // The attributes read from a header do not show these export bits, so they must come from the
    // stored byte. Rebuilding them from the area, as for a new message, would queue received
    // netmail or tossed echomail for sending again.
    EXPECT_EQ(static_cast<uint8_t>(file("msghdr.bbs")[24]), QA_LOCAL | QA_RECEIVED | c.stored)
        << c.area_flags << "/" << c.stored;
    // So does a message whose text is written again.
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    ASSERT_EQ(QuickMsgWriteText("changed\r"), kWriteOk);
    ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
    EXPECT_EQ(static_cast<uint8_t>(file("msghdr.bbs")[24]), QA_LOCAL | QA_RECEIVED | c.stored)
        << c.area_flags << "/" << c.stored;
  }
}

TEST_F(QuickTest, FailedOrAbandonedWritesLeaveTheBaseAsItWas) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  open_area();
  Base before = snapshot();
  const size_t txt_size = before.txt.size();

  {
    // The limit lets one block be appended and makes the second write of the 600 characters fail.
    // The block that did fit has to be removed again for the comparison below to hold.
    FileSizeLimit full(txt_size + kHudsonBlockSize);  // room for one more block
    MessagePtr m = make_new("Alice");
    ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    EXPECT_EQ(QuickMsgWriteText(std::string(600, 'x')), kWriteFailed);
    // The failure is remembered until the text ends, so the closing call reports it as well and
    // writes no header or counts for a message with half its text.
    EXPECT_EQ(QuickMsgWriteText(std::nullopt), kWriteFailed);
  }
  expect_same(snapshot(), before);
  // The list in memory must not keep an entry for the failed message either, or its place on the
  // board would point past the header file.
  EXPECT_EQ(QuickBoardList().size(), 2u);

  MessagePtr stored = QuickMsgReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(stored);
  stored->subject = "Changed";
  ASSERT_EQ(QuickMsgWriteHeader(*stored, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::string(300, 'q')), kWriteOk);
  // Abandoning a rewrite takes back the new text blocks and leaves the stored header with its old
  // subject and its old text.
  EXPECT_EQ(CurBase().MsgAbandon(), 1);
  expect_same(snapshot(), before);

  MessagePtr m = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("half"), kWriteOk);
  EXPECT_EQ(CurBase().MsgAbandon(), 1);
  expect_same(snapshot(), before);
  EXPECT_EQ(open_area(), 2u);
}

TEST_F(QuickTest, TextPastTheLastAddressableBlockIsRefused) {
  store(build_base(sample(), 6));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  open_area();
  // 65,535 blocks in use (sparse, so the test stays small): block 65,535 is
  // the last one a start word can name.
  ASSERT_EQ(::truncate(dir_.file("msgtxt.bbs").c_str(), off_t{0xFFFF} * kHudsonBlockSize), 0);

  MessagePtr fits = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*fits, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("Last\r"), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  Base before = snapshot();

  MessagePtr refused = make_new("Bob");
  ASSERT_EQ(QuickMsgWriteHeader(*refused, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("Hello\r"), kWriteOk);
  // This text would start at block 65,536, which a 16-bit word would store as 0, the first block
  // of another message. The short text is accepted at first and refused when it ends, before a
  // header names it.
  EXPECT_EQ(QuickMsgWriteText(std::nullopt), kWriteFailed);
  expect_same(snapshot(), before);
}

TEST_F(QuickTest, ReadsARealBaseWithUpperCaseNames) {
  const std::string source = std::string(TUMEK_FIXTURES_DIR) + "/hudson-proboard22";
  if (!exists(source)) GTEST_SKIP() << "fixture missing";
  for (const auto& e : std::filesystem::directory_iterator(source)) {
    std::filesystem::copy_file(e.path(), dir_.path() + "/" + e.path().filename().string());
    // A fixture may be read-only and its copy would be too, while this test writes to the base.
    // The copies therefore get owner read and write access.
    std::filesystem::permissions(dir_.path() + "/" + e.path().filename().string(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  ASSERT_EQ(open_area(), 1u);
  // The seventh user's record says message number 1 was read on board 1;
  // ours says nothing was. Reading message 1 stores its number, as the BBS
  // does.
  EXPECT_EQ(CurArea().lastread_msg, 0u);
  CurArea().curr_msg = 1;
  ASSERT_EQ(QuickAreaSetLast(CurArea()), 1);
  EXPECT_EQ(read_file(dir_.file("LASTREAD.BBS")).substr(0, 2), le16(1));
  // Record seven starts at byte 2400 and belongs to another user, so its word must still be what
  // it was before our write.
  EXPECT_EQ(read_file(dir_.file("LASTREAD.BBS")).substr(6 * 400, 2), le16(1));
  EXPECT_EQ(open_area(), 1u);
  EXPECT_EQ(CurArea().lastread_msg, 1u);
  MessagePtr m = QuickMsgReadHeader(1, RD_WITH_TEXT);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->msgnum, 1u);
  EXPECT_EQ(m->to_name, "All");
  EXPECT_EQ(m->from_name, "Blah");
  EXPECT_EQ(m->subject, "Test");
  EXPECT_STREQ(itime(m->date_written), "1999-07-31 16:56:00");
  EXPECT_EQ(m->attrib, ATTR_LOCAL);
  std::vector<std::string> lines = read_all_lines(1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("\x01PID: ", 0), 0u);
  EXPECT_EQ(lines[1], "this is a test\n");
  EXPECT_EQ(lines[2], "\n");
  EXPECT_EQ(lines[3].rfind("...", 0), 0u);
  EXPECT_EQ(lines[4], "\n");
  EXPECT_EQ(lines[5], "");

  MessagePtr fresh = make_new("Carol");
  ASSERT_EQ(QuickMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("Reply\r"), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  // There is no scan between the write and this line, so writing the message must itself have
  // added it to the board list for place 2 to mean its number.
  CurArea().curr_msg = 2;
  ASSERT_EQ(QuickAreaSetLast(CurArea()), 1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted. Upper-case letters sort before
  // lower-case ones, which puts current.bbs last.
  std::sort(names.begin(), names.end());
  // No lower-case twin beside an upper-case file; only current.bbs was missing.
  EXPECT_EQ(names, (std::vector<std::string>{"LASTREAD.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS",
                                             "MSGTOIDX.BBS", "MSGTXT.BBS", "current.bbs"}));
  EXPECT_EQ(read_file(dir_.file("MSGHDR.BBS")).size(), 2 * kHudsonHeaderSize);
  EXPECT_EQ(read_file(dir_.file("LASTREAD.BBS")).size(), 2800u);
  EXPECT_EQ(read_file(dir_.file("LASTREAD.BBS")).substr(0, 2), le16(fresh->msgnum));
  EXPECT_EQ(open_area(), 2u);
  EXPECT_EQ(CurArea().curr_msg, 2u);
}

// A tosser in another process: it takes the base's lock, reads msginfo.bbs,
// appends `msgs` to the files, optionally waits, and writes the counts it
// read raised by what it added. `ready` is written once the lock is held.
void toss_in_child(const std::string& dir, const std::vector<StoredMsg>& msgs, int ready_fd = -1,
                   int hold_ms = 0) {
  // Record locks belong to a process and are not inherited across fork, so the child truly
  // competes with the parent for the lock. It leaves through _exit so that it never goes on to run
  // the parent's remaining tests.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open((dir + "/msginfo.bbs").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The locked byte lies beyond the 406 bytes of the record. A lock may cover bytes past the end
    // of a file, so it guards the base without covering data.
    fl.l_start = 407;
    fl.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLKW, &fl) != 0) _exit(1);
    if (ready_fd >= 0 && write(ready_fd, "x", 1) != 1) _exit(1);
    // Read through the locked handle: closing any other handle of the file
    // would drop the lock.
    std::string info(kHudsonInfoSize, '\0');
    if (pread(fd, info.data(), info.size(), 0) != static_cast<ssize_t>(info.size())) _exit(1);
    std::string hdr = read_file(dir + "/msghdr.bbs"), idx = read_file(dir + "/msgidx.bbs");
    std::string txt = read_file(dir + "/msgtxt.bbs"), toidx = read_file(dir + "/msgtoidx.bbs");
    auto word = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(info[at]) | static_cast<uint8_t>(info[at + 1]) << 8); };
    unsigned highest = word(2), total = word(4);
    for (const auto& m : msgs) {
      std::string blocks = text_blocks(m.text);
      // The start block is taken from the text size before the blocks are appended, the same rule
      // build_base follows.
      hdr += header_record(m, static_cast<unsigned>(txt.size() / kHudsonBlockSize),
                           static_cast<unsigned>(blocks.size() / kHudsonBlockSize));
      txt += blocks;
      idx += le16(static_cast<unsigned>(m.number)) + std::string(1, static_cast<char>(m.board));
      toidx += pascal(m.to, 36);
      highest = std::max(highest, static_cast<unsigned>(m.number));
      ++total;
      // The words for the boards start at byte 6, so board 1 is at 6 and board 200 at 404.
      size_t at = 6 + 2 * static_cast<size_t>(m.board - 1);
      info.replace(at, 2, le16(word(at) + 1));
    }
    info.replace(2, 4, le16(highest) + le16(total));
    // The pause falls between reading the counts and writing them back. A writer that ignored the
    // lock would have its work overwritten by the files written below.
    if (hold_ms > 0) usleep(static_cast<useconds_t>(hold_ms) * 1000);
    write_file(dir + "/msghdr.bbs", hdr);
    write_file(dir + "/msgidx.bbs", idx);
    write_file(dir + "/msgtxt.bbs", txt);
    write_file(dir + "/msgtoidx.bbs", toidx);
    // The counts go out last and through the locked handle; the end of the process then releases
    // the lock.
    if (pwrite(fd, info.data(), info.size(), 0) != static_cast<ssize_t>(info.size())) _exit(1);
    _exit(0);
  }
  // The child's process id is not handed back, so a caller that passes ready_fd must collect the
  // child itself with wait().
  if (ready_fd >= 0) return;  // the caller waits for it
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::vector<StoredMsg> five_on_board_one() {
  std::vector<StoredMsg> m;
  for (int i = 1; i <= 5; ++i) m.push_back(StoredMsg{.number = i, .board = 1, .text = "x\r"});
  return m;
}

TEST_F(QuickTest, TosserCountsSurviveTheReadersWrites) {
  store(build_base(five_on_board_one(), 5));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  ASSERT_EQ(open_area(), 5u);
  MessagePtr m = QuickMsgReadHeader(2, RD_HEADER_ONLY);
  ASSERT_TRUE(m);

  // The tosser runs after the header was read, so what this process remembers, 5 messages and
  // highest number 5, is out of date for every write below.
  toss_in_child(dir_.path(), {StoredMsg{.number = 6, .board = 1, .text = "tossed\r"},
                              StoredMsg{.number = 7, .board = 1, .text = "tossed\r"}});
  m->attrib |= ATTR_RECEIVED;
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(7) + le16(7) + le16(7));

  MessagePtr fresh = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText("Mine\r"), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  // The number comes from the counts as they are on disk: the tosser took 6 and 7. Going by the
  // earlier scan would have issued 6 a second time.
  EXPECT_EQ(fresh->msgnum, 8u);
  EXPECT_EQ(file("msghdr.bbs").size(), 8 * kHudsonHeaderSize);  // after the tossed ones
  ASSERT_EQ(QuickMsgDelete(1), 1);
  // Seven after the tosser, eight with the new message, seven after the deletion; the highest
  // number stays 8.
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(8) + le16(7) + le16(7));
  EXPECT_EQ(open_area(), 7u);
}

TEST_F(QuickTest, WritesWaitForTheTossersLock) {
  store(build_base(five_on_board_one(), 5));
  make_area(BASE_HUDSON, dir_.path(), AREA_ECHOMAIL, 1);
  ASSERT_EQ(open_area(), 5u);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The tosser reads the counts, works for a while, then writes them back.
  toss_in_child(dir_.path(), {StoredMsg{.number = 6, .board = 1, .text = "a\r"},
                              StoredMsg{.number = 7, .board = 1, .text = "b\r"}},
                ready[1], 300);
  char c = 0;
  // Blocks until the child holds the lock. Without this the parent could write first and the test
  // would prove nothing about waiting.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  MessagePtr fresh = make_new("Alice");
  ASSERT_EQ(QuickMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(QuickMsgWriteText(std::nullopt), kWriteOk);
  int status = 0;
  wait(&status);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(fresh->msgnum, 8u);
  // Five stored, two tossed and one written here make 8. Had the write not waited, both sides
  // would have started from 5 and one side's additions would be lost.
  EXPECT_EQ(file("msginfo.bbs").substr(0, 8), le16(1) + le16(8) + le16(8) + le16(8));
  EXPECT_EQ(open_area(), 8u);
}

TEST_F(QuickTest, HeaderUpdateKeepsEveryByteItDoesNotChange) {
  // The index files the message on board 1, its header on board 2; odd
  // dates, padding garbage, times read and cost as another program left them.
  StoredMsg s{.number = 1, .board = 2, .text = "x\r", .date = "02-30-99", .time = "25:61",
              .msg_attr = QA_LOCAL | QA_HIGH | QA_ECHO_OUT, .net_attr = 0x40};
  Base b = build_base({s}, 1);
  // The scan finds the message on board 1 through the index, while the header goes on saying 2. An
  // update must not bring the header into line with the board that is open.
  b.idx[2] = 1;
  b.hdr.replace(6, 2, le16(5));    // times read
  b.hdr.replace(22, 2, le16(77));  // cost
  store(b);
  make_area(BASE_HUDSON, dir_.path(), AREA_NETMAIL, 1);
  ASSERT_EQ(open_area(), 1u);
  MessagePtr m = QuickMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(m);
  m->attrib |= ATTR_RECEIVED;
  ++m->times_read;
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  Base want = b;
  // Exactly two fields may differ, the times read and the attribute byte. The date and time name
  // no real moment, so the stored characters have to be kept and not rebuilt from a converted
  // time.
  want.hdr.replace(6, 2, le16(6));
  want.hdr[24] = static_cast<char>(QA_LOCAL | QA_HIGH | QA_ECHO_OUT | QA_RECEIVED);
  expect_same(snapshot(), want);

  // A changed recipient reaches the header and the recipient index only.
  m = QuickMsgReadHeader(1, RD_HEADER_ONLY);
  m->to_name = "Zed";
  ASSERT_EQ(QuickMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  Base after = snapshot();
  // The recipient is stored twice, and both copies must change together. The hex escape ends
  // before the Z, which is not a hex digit, so it is the length byte 3.
  EXPECT_EQ(after.hdr.substr(42, 4), "\x03Zed"s);
  EXPECT_EQ(after.toidx.substr(0, 4), "\x03Zed"s);
  EXPECT_EQ(after.hdr.substr(0, 42), want.hdr.substr(0, 42));
  EXPECT_EQ(after.hdr.substr(78), want.hdr.substr(78));
  EXPECT_EQ(after.idx, want.idx);
  EXPECT_EQ(after.info, want.info);
}

TEST_F(QuickTest, NoBaseIsReportedAndNothingIsCreated) {
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  EXPECT_EQ(open_area(), 0u);
  EXPECT_EQ(CurArea().status, 0);
  EXPECT_EQ(QuickOpenError(), "no msginfo.bbs in " + dir_.path());
  // Looking for a base must not leave files behind, or the next scan would find the beginnings of
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0);

  // A named pipe in the place of a base file is no base file, and never
  // blocks the scan.
  store(build_base(five_on_board_one(), 5));
  std::filesystem::remove(dir_.file("msghdr.bbs"));
  ASSERT_EQ(mkfifo(dir_.file("msghdr.bbs").c_str(), 0644), 0);
  EXPECT_EQ(open_area(), 0u);
  EXPECT_EQ(CurArea().status, 0);
  EXPECT_EQ(QuickOpenError(), dir_.path() + "/msghdr.bbs is not a readable file");

  // The pipe has to go before store() runs, since opening a pipe for writing can wait for a
  // reader.
  std::filesystem::remove(dir_.file("msghdr.bbs"));
  store(build_base(five_on_board_one(), 5));
  ASSERT_EQ(mkfifo(dir_.file("lastread.bbs").c_str(), 0644), 0);
  EXPECT_EQ(open_area(), 5u);
  EXPECT_EQ(QuickOpenError(), "");
  // The last-read file is optional for a scan, so the board opens without an error, but saving the
  // position reports failure and leaves the pipe in place instead of replacing it.
  EXPECT_EQ(QuickAreaSetLast(CurArea()), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.file("lastread.bbs")));
}

}  // namespace
}  // namespace tumek
