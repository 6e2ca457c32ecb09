/*
 * Checks the Fido base against the bytes of real files: a case lays out message and last-read
 * files in a directory, opens the area, calls the base and compares the records or files that
 * result. Files are written before open_area(), because the scan there makes the list of stored
 * numbers that later calls work from; what appears or vanishes after it plays the part of another
 * program. A message with text is written in steps: FidoMsgWriteHeader() starts it,
 * FidoMsgWriteText() adds text, and a call with nullopt completes it.
 */
#include "msgbase/fido.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/date.h"
#include "core/normalc.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

using namespace testing_support;
using namespace std::string_literals;

// Header bytes at the documented offsets.
struct HeaderSpec {
  std::string from = "Alice", to = "Bob", subject = "Subject", date = "01 Jan 96  02:34:56";
  unsigned times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
  // Raw stamp bytes, copied unchanged into the header, so each must be exactly 4 long. The sized
  // constructor is needed: a literal of zeros without the s suffix would make an empty string.
  std::string written = std::string(4, '\0'), arrived = std::string(4, '\0');
  unsigned reply_to = 0, attrib = 0, next_reply = 0;
};

// Joins the fields in file order, so each offset is the sum of the widths before it: 36 + 36 + 72
// + 20 puts times read at 164, six words later the written stamp is at 176, and the last word ends
// at 190. The size check catches a stamp of the wrong length, which would shift every field after
// it.
std::string header_bytes(const HeaderSpec& h) {
  std::string b = field(h.from, 36) + field(h.to, 36) + field(h.subject, 72) + field(h.date, 20) +
                  le16(h.times_read) + le16(h.dest_node) + le16(h.orig_node) + le16(h.cost) + le16(h.orig_net) +
                  le16(h.dest_net) + h.written + h.arrived + le16(h.reply_to) + le16(h.attrib) + le16(h.next_reply);
  EXPECT_EQ(b.size(), kFidoHeaderSize);
  return b;
}

class FidoTest : public FidoAreaTest {
 protected:
  // Takes the whole file as bytes, for files too short to hold a header.
  void put_msg(uint32_t n, const std::string& bytes) { write_file(dir_.file(std::to_string(n) + ".msg"), bytes); }
  void put_msg(uint32_t n, const HeaderSpec& h, const std::string& text) { put_msg(n, header_bytes(h) + text); }
};

TEST_F(FidoTest, ScanOrdersNumericallyAndTranslatesNumbers) {
  // Created out of order, so that the ascending list below can only come from sorting by number;
  // sorted as text, 10 would come before 3.
  for (uint32_t n : {10u, 1u, 3u}) put_msg(n, HeaderSpec{}, std::string("x\r", 2) + '\0');
  // Near misses of a message name: no digits, zero, a leading zero, a letter among the digits,
  // capitals, a further suffix, and a number too large for 32 bits.
  for (const char* other : {"lastread", "x.msg", "0.msg", "03.msg", "12a.msg", "5.MSG", "7.msg.tmp", ".msg", "99999999999.msg"}) {
    write_file(dir_.file(other), "");
  }
  EXPECT_EQ(open_area(), 3u);
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1, 3, 10}));
  // Message numbers run from 1 to the count, here 3; both translations answer 0 for a number
  // outside the area, so 0 can stand for "no such message".
  EXPECT_EQ(FidoMsgnToUid(2), 3u);
  EXPECT_EQ(FidoMsgnToUid(0), 0u);
  EXPECT_EQ(FidoMsgnToUid(4), 0u);
  EXPECT_EQ(FidoUidToMsgn(10), 3u);
  EXPECT_EQ(FidoUidToMsgn(2), 0u);
}

TEST_F(FidoTest, LastReadWordsChooseCurrentAndLastRead) {
  for (uint32_t n : {1u, 3u, 10u}) put_msg(n, HeaderSpec{}, "");
  // The two words are looked up differently. The current one goes down to the highest stored
  // number not above it, so 5 gives stored 3, message 2. The last-read one has to be stored: 7
  // takes the current message's number, 1, where rounding down would have given 2. Zero there
  // stays zero.
  struct Case {
    std::string file;
    uint32_t curr, lastread;
  } cases[] = {
      {le16(5) + le16(10), 2, 3},
      // An empty file is a save that never finished, and so is a single
      // byte: nothing has been read, every message is new.
      {"", 0, 0},
      {std::string(1, '\3'), 0, 0},
      {le16(3), 2, 2},                 // one word: word 1 follows it
      {le16(0) + le16(7), 1, 1},       // nothing at or below 0; 7 not stored
      {le16(3) + le16(0), 2, 0},       // last read 0: nothing read yet
      {le16(0xFFFF) + le16(1), 3, 1},
  };
  for (const auto& c : cases) {
    write_file(dir_.file("lastread"), c.file);
    open_area();
    EXPECT_EQ(CurArea().curr_msg, c.curr) << testing::PrintToString(c.file);
    EXPECT_EQ(CurArea().lastread_msg, c.lastread) << testing::PrintToString(c.file);
  }
  // A missing file counts like an empty one and does not keep the area from opening.
  std::filesystem::remove(dir_.file("lastread"));
  open_area();
  EXPECT_EQ(CurArea().curr_msg, 0u);
  EXPECT_EQ(CurArea().lastread_msg, 0u);  // never read
  EXPECT_EQ(CurArea().status, 1);
}

TEST_F(FidoTest, FirstSaveOfLastReadKeepsThePosition) {
  for (uint32_t n : {1u, 3u, 10u}) put_msg(n, HeaderSpec{}, "");
  open_area();
  // Set by message number but saved by stored number: message 3 is 10.msg and message 2 is 3.msg,
  // so the words are 10 and 3, current first. Stored numbers still name the same messages after a
  // deletion has shifted the message numbers.
  CurArea().curr_msg = 3;
  CurArea().lastread_msg = 2;
  ASSERT_EQ(FidoAreaSetLast(CurArea()), 1);
  EXPECT_EQ(read_file(dir_.file("lastread")), le16(10) + le16(3));
  open_area();
  EXPECT_EQ(CurArea().curr_msg, 3u);
  EXPECT_EQ(CurArea().lastread_msg, 2u);
}

TEST_F(FidoTest, LastReadNumbersAreUnsignedAndNeverPointPastThePosition) {
  // 32768 and 40001 have the top bit of a 16-bit word set, so a signed read would turn them
  // negative and find neither. 70000 is past 65535, the largest a word holds.
  for (uint32_t n : {1u, 32768u, 40001u, 70000u}) put_msg(n, HeaderSpec{}, "");
  write_file(dir_.file("lastread"), le16(40000) + le16(40001));
  open_area();
  EXPECT_EQ(CurArea().curr_msg, 2u);  // 32768: the highest not above 40000
  EXPECT_EQ(CurArea().lastread_msg, 3u);

  // 70000 does not fit a word: an earlier position is kept, and said so.
  CurArea().curr_msg = CurArea().lastread_msg = 4;
  EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadEarlier);
  // The largest word stands in for 70000. Cut to 16 bits it would be 4464, which would send the
  // reader back to message 1.
  EXPECT_EQ(read_file(dir_.file("lastread")), le16(0xFFFF) + le16(0xFFFF));
  open_area();
  // 65535 is not stored, so the position goes down to 40001, message 3. Nothing above it is
  // skipped: 70000 merely shows as unread again.
  EXPECT_EQ(CurArea().curr_msg, 3u);
  CurArea().curr_msg = CurArea().lastread_msg = 3;
  EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadSaved);
}

TEST_F(FidoTest, LastReadIsReplacedWholeOrNotAtAll) {
  for (uint32_t n : {1u, 2u, 3u}) put_msg(n, HeaderSpec{}, "");
  write_file(dir_.file("lastread"), le16(2) + le16(2));
  open_area();
  CurArea().curr_msg = CurArea().lastread_msg = 3;
  {
    // The file needs 4 bytes, so the save fails halfway. The inner block confines the limit, since
    // saves further down have to succeed.
    FileSizeLimit full(2);  // a disk with room for half a file
    EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadNotSaved);
  }
  EXPECT_EQ(read_file(dir_.file("lastread")), le16(2) + le16(2));
  // Three messages and the last-read file make the 4 entries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 4);  // no temporary left

  // Written through a symbolic link, which stays a link.
  std::filesystem::rename(dir_.file("lastread"), dir_.file("real"));
  // The target is relative, so it is looked up beside the link. Renaming a new file onto the link
  // itself would leave the old words in "real" and turn the link into a plain file.
  std::filesystem::create_symlink("real", dir_.file("lastread"));
  EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadSaved);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("lastread")));
  EXPECT_EQ(read_file(dir_.file("real")), le16(3) + le16(3));

  // A directory of that name cannot be written; it stays.
  std::filesystem::remove(dir_.file("lastread"));
  // The removal above took only the link; "real" still holds its words but is no longer consulted.
  std::filesystem::create_directory(dir_.file("lastread"));
  open_area();
  EXPECT_EQ(CurArea().curr_msg, 0u);  // nothing read
  EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadNotSaved);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("lastread")));
}

TEST_F(FidoTest, NamedPipesAndDirectoriesAreNoMessagesAndNoLastRead) {
  put_msg(1, HeaderSpec{}, "one\r");
  ASSERT_EQ(mkfifo(dir_.file("8.msg").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir_.file("lastread").c_str(), 0644), 0);
  std::filesystem::create_directory(dir_.file("9.msg"));
  EXPECT_EQ(open_area(), 1u);  // would block in open() if the pipe were read
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1}));
  // The save must refuse as well: opening the pipe to write could block, and renaming a file over
  // it would destroy it.
  EXPECT_EQ(FidoAreaSetLast(CurArea()), kLastReadNotSaved);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.file("lastread")));

  // A pipe that takes the place of a listed message is skipped like a
  // missing one, for reading and for writing.
  std::filesystem::remove(dir_.file("1.msg"));
  // There is no new scan after this, so number 1 is still listed and the calls below meet the pipe
  // only when they reach for the file.
  ASSERT_EQ(mkfifo(dir_.file("1.msg").c_str(), 0644), 0);
  EXPECT_FALSE(FidoMsgReadHeader(1, RD_WITH_TEXT));
  MessageRecord m;
  m.msgnum = 1;
  EXPECT_EQ(FidoMsgWriteHeader(m, WR_HEADER_ONLY), kWriteFailed);
  // A rewrite builds its file apart from the old one, so it needs its own check of what it is
  // about to replace; the pipe must still be there afterwards.
  EXPECT_EQ(FidoMsgWriteHeader(m, WR_WITH_TEXT), kWriteFailed);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.file("1.msg")));
}

TEST_F(FidoTest, HeaderUpdateWritesOnlyTheFieldsItChanges) {
  // Three date texts that would not come back the same if they were parsed and formatted anew.
  HeaderSpec odd[3];
  odd[0].date = "Wed  1 May 24 10:01";  // the older form
  odd[1].date = "not a date at all";
  odd[2].date = "31 Feb 99  25:61:61";
  for (auto& h : odd) {
    // The s suffix keeps the bytes after the zero. They are lost once the name is read into a
    // record, so writing the name back from there would wipe them from the file.
    h.from = "Carol\0\x7f\xe9garbage"s;
    h.times_read = 4;
    // Date word 0x5821 is 1 January 2024 and time word 0x50A1 is 10:05:02, which agrees with none
    // of the date texts. An update that derived the stamp from the text, or the text from the
    // stamp, would therefore show.
    h.written = "\x21\x58\xA1\x50";
    h.arrived = "\x22\x58\xA2\x50";
    // With no message number to stand for it, 999 cannot be rebuilt from the record; it survives
    // only if the update leaves the field alone.
    h.reply_to = 999;    // not in the area
    h.next_reply = 3;
    h.attrib = ATTR_PRIVATE;
  }
  for (const auto& h : odd) {
    put_msg(1, h, "text\r\0"s);
    put_msg(3, HeaderSpec{}, "");
    open_area();
    MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
    ASSERT_TRUE(m);
    m->attrib |= ATTR_RECEIVED;
    ++m->times_read;
    ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
    // The expected file is the old one with just the attribute word and the count (4 to 5)
    // replaced, text included.
    HeaderSpec want = h;
    want.attrib = ATTR_PRIVATE | ATTR_RECEIVED;
    want.times_read = 5;
    EXPECT_EQ(read_file(dir_.file("1.msg")), header_bytes(want) + "text\r\0"s) << h.date;
  }

  // A changed field is written; the others stay as they were.
  MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  m->subject = "New subject";
  // Clearing a link is a change and must be written, unlike the reply-to field, whose 999 has no
  // counterpart in the record and stays.
  m->replies[0] = 0;
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  // The file on disk is the one from the last round of the loop, so the expectation starts from
  // odd[2] and carries over the attribute and count set there.
  HeaderSpec want = odd[2];
  want.subject = "New subject";
  want.next_reply = 0;
  want.attrib = ATTR_PRIVATE | ATTR_RECEIVED;
  want.times_read = 5;
  EXPECT_EQ(read_file(dir_.file("1.msg")).substr(0, kFidoHeaderSize), header_bytes(want));
}

TEST_F(FidoTest, FileTooShortForAHeaderIsNeverWritten) {
  // From an empty file to one byte short of a header.
  for (size_t len : {0u, 1u, 100u, 189u}) {
    const std::string bytes = header_bytes(HeaderSpec{}).substr(0, len);
    put_msg(1, bytes);
    open_area();
    MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
    ASSERT_TRUE(m);
    m->attrib |= ATTR_RECEIVED;
    // Reading such a file succeeds, with zeros for what is missing; writing those zeros back would
    // make a whole header out of a fragment, so the update is refused and the bytes stay.
    EXPECT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteFailed) << len;
    EXPECT_EQ(read_file(dir_.file("1.msg")), bytes) << len;
  }
}

TEST_F(FidoTest, ReadsHeaderFieldsAsStored) {
  HeaderSpec h;
  h.from = "Carol Echo\0\x7f\xe9"s;  // garbage after the terminator
  h.to = std::string(36, 'T');                          // full width, no terminator
  h.subject = "Re: things";
  h.date = "Wed  1 May 24 10:01";
  h.times_read = 7;
  h.dest_node = 100;
  // The highest 16-bit value; it has to come back as 65535, not as -1.
  h.orig_node = 0xFFFF;
  h.cost = 12;
  h.orig_net = 250;
  h.dest_net = 251;
  h.arrived = "\xA1\x58\x21\x50";  // 2024-05-01 10:01:02
  h.reply_to = 3;
  h.next_reply = 10;
  h.attrib = ATTR_SENT | ATTR_PRIVATE;
  for (uint32_t n : {1u, 3u, 10u}) put_msg(n, h, "");
  open_area();

  MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->msgnum, 1u);
  EXPECT_EQ(m->from_name, "Carol Echo");
  EXPECT_EQ(m->to_name, std::string(36, 'T'));
  EXPECT_EQ(m->subject, "Re: things");
  // The written stamp is zero here, so the time comes from the date text, whose older form has no
  // seconds: 10:01 becomes 10:01:00.
  EXPECT_STREQ(mtime(m->date_written), "01 May 24  10:01:00");
  EXPECT_EQ(m->date_arrived, parsedate("01 May 24  10:01:02"));
  EXPECT_EQ(m->times_read, 7);
  EXPECT_EQ(m->cost, 12);
  EXPECT_EQ(m->attrib, ATTR_SENT | ATTR_PRIVATE);
  // The header holds net and node but no zone, so the zone comes from outside the file.
  EXPECT_EQ(m->to_addr.zone, 2);
  EXPECT_EQ(m->to_addr.net, 251);
  EXPECT_EQ(m->to_addr.node, 100);
  EXPECT_EQ(m->from_addr.net, 250);
  EXPECT_EQ(m->from_addr.node, 65535);
  EXPECT_TRUE(m->from_addr.has(NetAddress::fidonet));
  EXPECT_EQ(m->reply_to, 2u);     // stored 3 is message number 2
  EXPECT_EQ(m->replies[0], 3u);   // stored 10 is message number 3

  // Both links name stored messages, as the read above proved, so the zeros are due to the list
  // mode, which leaves links unresolved.
  MessagePtr listed = FidoMsgReadHeader(1, RD_LIST);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->reply_to, 0u);
  EXPECT_EQ(listed->replies[0], 0u);

  EXPECT_FALSE(FidoMsgReadHeader(4, RD_HEADER_ONLY));
  std::filesystem::remove(dir_.file("3.msg"));
  EXPECT_FALSE(FidoMsgReadHeader(2, RD_HEADER_ONLY));  // listed but gone
}

TEST_F(FidoTest, ShortFileReadsMissingBytesAsZero) {
  for (size_t len : {0u, 1u, 100u, 189u}) {
    // The date is empty as well, so that neither text nor stamp yields a time and date_written
    // must be 0.
    put_msg(1, header_bytes(HeaderSpec{.from = "Somebody", .to = "", .subject = "",
                                       .date = "", .attrib = ATTR_LOCAL}).substr(0, len));
    open_area();
    MessagePtr m = FidoMsgReadHeader(1, RD_WITH_TEXT);
    ASSERT_TRUE(m) << len;
    EXPECT_EQ(m->from_name, len > 8 ? "Somebody" : std::string("Somebody").substr(0, len));
    // The attribute word occupies bytes 186 and 187, so it is whole from a length of 188 on; at
    // 189 only the last byte of the next-reply field is missing.
    EXPECT_EQ(m->attrib, len >= 188 ? ATTR_LOCAL : 0) << len;
    EXPECT_EQ(m->date_written, 0);
    EXPECT_FALSE(FidoMsgReadText(1)) << len;
  }
}

TEST_F(FidoTest, TextReaderCutsLines) {
  // A CR ends a line and comes back as a newline; line feeds and soft returns (0x8D) are dropped,
  // and zeros before the text are skipped while a later one ends it. An empty line closes a text
  // whose last line had its CR; "no end" gets none, and an empty text gives no line at all.
  struct Case {
    std::string stored;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\rtwo\r\0"s, {"one\n", "two\n", ""}},
      {"no end"s, {"no end"}},
      {"crlf\r\nnext\r\n\0"s, {"crlf\n", "next\n", ""}},
      {"\0\0\0after zeros\r\0"s, {"after zeros\n", ""}},
      {"ends\0garbage\rmore\r"s, {"ends"}},
      {"soft\x8d break\r\0"s, {"soft break\n", ""}},
      {"\x01MSGID: 2:250/200 1\r\x01PATH: 250/100\r\0"s, {"\x01MSGID: 2:250/200 1\n", "\x01PATH: 250/100\n", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    put_msg(1, HeaderSpec{}, c.stored);
    open_area();
    ASSERT_TRUE(FidoMsgReadHeader(1, RD_WITH_TEXT));
    EXPECT_EQ(read_all_lines(1), c.lines) << testing::PrintToString(c.stored);
    FidoMsgClose();
  }
}

TEST_F(FidoTest, TextReaderCrossesBlocksAndSplitsOverlongLines) {
  // 5000 characters exceed the longest piece of 4095, so the paragraph comes as 4095 and 905. Only
  // the second piece ends in a newline, which is how a caller can tell that the first one
  // continues.
  std::string para(5000, 'a');
  std::string shorter = std::string(4090, 'b') + "\r" + std::string(20, 'c') + "\r";
  put_msg(1, HeaderSpec{}, para + "\r" + shorter + '\0');
  open_area();
  ASSERT_TRUE(FidoMsgReadHeader(1, RD_WITH_TEXT));
  std::vector<std::string> lines = read_all_lines(1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(4095, 'a'));
  EXPECT_EQ(lines[1], std::string(905, 'a') + "\n");
  EXPECT_EQ(lines[2], std::string(4090, 'b') + "\n");
  EXPECT_EQ(lines[3], std::string(20, 'c') + "\n");
  EXPECT_EQ(lines[4], "");
  EXPECT_FALSE(FidoMsgReadText(1));  // reset: ready for the next message
}

// A record ready to be created: MSG_NEW makes the base add a file instead of updating one. The
// number is only a request, and the base puts the one it chose into msgnum.
MessagePtr new_message(uint32_t number) {
  auto m = std::make_unique<MessageRecord>();
  clearmsg(*m);
  m->flags = MSG_NEW;
  m->msgnum = number;
  m->from_name = std::string(40, 'F');  // stored as its first 36
  m->to_name = "Bob Receiver";
  m->subject = "Hello";
  m->date_written = parsedate("02 Mar 26  04:05:06");
  m->to_addr.zone = m->from_addr.zone = 2;
  m->to_addr.net = 251;
  m->to_addr.node = 200;
  m->from_addr.net = 250;
  m->from_addr.node = 100;
  m->times_read = 1;
  m->cost = 3;
  return m;
}

TEST_F(FidoTest, WritesNewMessageByteForByte) {
  put_msg(1, HeaderSpec{}, "");
  put_msg(2, HeaderSpec{}, "");
  open_area();
  MessagePtr m = new_message(1);
  // A message number, not a stored one; with 1.msg and 2.msg in the area the two happen to be
  // equal.
  m->reply_to = 2;
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
  EXPECT_EQ(m->msgnum, 3u);  // 1 and 2 exist
  EXPECT_EQ(FidoMsgWriteText("Line one\r"), kWriteOk);
  // Text goes to the file as given: the CR and the 0x8D that the reader would translate or drop
  // are kept.
  EXPECT_EQ(FidoMsgWriteText("Line \x8d two\r"), kWriteOk);
  EXPECT_EQ(FidoMsgWriteText(std::nullopt), kWriteOk);
  EXPECT_EQ(FidoMsgClose(), 1);

  // The name is cut from 40 characters to the field's 36. The time word is (4 << 11) | (5 << 5) |
  // 3 = 0x20A3, the seconds being halved. ATTR_LOCAL is expected although new_message() does not
  // set it.
  HeaderSpec h{.from = std::string(36, 'F'), .to = "Bob Receiver", .subject = "Hello",
               .date = "02 Mar 26  04:05:06", .times_read = 1, .dest_node = 200, .orig_node = 100,
               .cost = 3, .orig_net = 250, .dest_net = 251,
               // 2026-03-02: (46 << 9) | (3 << 5) | 2 = 0x5C62; 04:05:06 -> 0x20A3
               .written = "\x62\x5C\xA3\x20", .arrived = std::string(4, '\0'),
               .reply_to = 2, .attrib = ATTR_LOCAL, .next_reply = 0};
  EXPECT_EQ(read_file(dir_.file("3.msg")), header_bytes(h) + "Line one\rLine \x8d two\r" + '\0');
  // The finished message joined the list without a new scan.
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(FidoUidToMsgn(3), 3u);
}

TEST_F(FidoTest, OpusDateStampsTimeOfWriting) {
  switch_vars.OpusDate = 1;
  open_area();
  MessagePtr m = new_message(1);
  // An old arrival time, to show that the switch replaces it: both stamps must hold the moment of
  // writing.
  m->date_arrived = parsedate("01 Jan 96  00:00:00");
  time_t before = time(nullptr);
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  time_t after = time(nullptr);
  std::string bytes = read_file(dir_.file("2.msg"));
  ASSERT_EQ(bytes.size(), kFidoHeaderSize);
  EXPECT_EQ(bytes.substr(176, 4), bytes.substr(180, 4));
  DosStamp s;
  std::copy_n(bytes.begin() + 176, 4, s.begin());
  // A DOS stamp counts in steps of two seconds, so it can lie a little before the time it was
  // taken; the lower bound allows for that.
  EXPECT_GE(dosdateToTimeT(s), before - 2);
  EXPECT_LE(dosdateToTimeT(s), after);
}

TEST_F(FidoTest, NewMessagesGoAboveHighWaterMarkAndStoredNumbers) {
  // The number given is the largest of the one asked for, the mark plus one, the highest stored
  // number plus one, and 2. With 2 and 3 stored, a mark of 9 and 4 asked for, that is 10.
  struct Case {
    std::vector<uint32_t> stored;
    std::optional<unsigned> mark;  // 1.msg with this reply-to field
    uint32_t asked, got;
  } cases[] = {
      {{}, std::nullopt, 1, 2},     // 1.msg is the tosser's, even in an empty area
      {{}, 0, 1, 2},
      {{2, 3}, 9, 4, 10},           // the newest were deleted after the tosser sent them
      {{2, 12}, 9, 4, 13},          // stored numbers above the mark
      {{2, 3}, 9, 20, 20},          // a higher number asked for stands
  };
  int area = 0;
  for (const Case& c : cases) {
    // Each case has its own directory, since files or numbers given out in an earlier case would
    // otherwise raise the result.
    const std::string dir = dir_.file("area" + std::to_string(++area));
    std::filesystem::create_directory(dir);
    make_area(BASE_FIDO, dir, AREA_NETMAIL);
    auto put = [&](uint32_t n, const HeaderSpec& h) { write_file(dir + "/" + std::to_string(n) + ".msg", header_bytes(h)); };
    if (c.mark) put(1, HeaderSpec{.subject = "HighWater mark", .reply_to = *c.mark});
    for (uint32_t n : c.stored) put(n, HeaderSpec{});
    open_area();
    MessagePtr m = new_message(c.asked);
    ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
    EXPECT_EQ(m->msgnum, c.got) << c.asked;
    EXPECT_TRUE(exists(dir + "/" + std::to_string(c.got) + ".msg"));
  }
}

// A number given out in this run is never given out again: a tosser that
// exported it keeps it as its mark and would never send the new message.
TEST_F(FidoTest, NumbersGivenOutAreNotReusedAfterTheFileIsGone) {
  open_area();
  std::vector<uint32_t> got;
  // The file goes once through the base and once behind its back; the number has to stay used up
  // either way.
  for (bool by_hand : {false, true, false}) {
    MessagePtr m = new_message(0);
    ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
    got.push_back(m->msgnum);
    if (by_hand) std::filesystem::remove(dir_.file(std::to_string(m->msgnum) + ".msg"));
    else EXPECT_EQ(FidoMsgDelete(m->msgnum), 1);
    // The directory is empty again, so a choice based on this scan alone would give 2 every time.
    // The numbers given out must therefore be remembered across openings.
    open_area();
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{2, 3, 4}));
}

// A new message has no name until it is whole: a tosser scanning meanwhile
// sees no message; one that takes the number first keeps its file, and
// ours takes the next.
TEST_F(FidoTest, NewMessageGetsItsNameOnlyWhenWhole) {
  put_msg(1, HeaderSpec{}, "");
  open_area();
  // Lists only what a tosser would take for a message; the unfinished file is there under another
  // name and is filtered out.
  auto msg_files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      if (fido_file_number(e.path().filename().string())) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (bool tosser_meanwhile : {false, true}) {
    MessagePtr m = new_message(0);
    ASSERT_EQ(FidoMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    // Copied, because completing the message may change m->msgnum.
    const uint32_t meant = m->msgnum;
    ASSERT_EQ(FidoMsgWriteText("Text\r"), kWriteOk);
    const std::vector<std::string> before = msg_files();
    EXPECT_EQ(std::count(before.begin(), before.end(), std::to_string(meant) + ".msg"), 0);
    // In this second round the message was meant to be 3.msg; the tosser takes that name, so ours
    // must become 4.msg without touching the other.
    if (tosser_meanwhile) put_msg(meant, HeaderSpec{.from = "Tosser"}, "tossed\r");
    ASSERT_EQ(FidoMsgWriteText(std::nullopt), kWriteOk);
    const uint32_t number = tosser_meanwhile ? meant + 1 : meant;
    // The final text call takes no record and yet updates this one, so the base holds on to the
    // record given to FidoMsgWriteHeader(); it must stay alive until the message is complete.
    EXPECT_EQ(m->msgnum, number);
    EXPECT_EQ(read_file(dir_.file(std::to_string(number) + ".msg")).substr(kFidoHeaderSize), "Text\r\0"s);
    if (tosser_meanwhile) {
      EXPECT_EQ(read_file(dir_.file(std::to_string(meant) + ".msg")), header_bytes(HeaderSpec{.from = "Tosser"}) + "tossed\r");
    }
  }
  EXPECT_EQ(msg_files(), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg"}));
  // The four messages are the only entries, so neither round left its working file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 4);  // no file left over
}

// An answer is linked from the answered message only when that names no
// message of the area yet: an existing link to the first answer stays.
TEST_F(FidoTest, ReplyLinkKeepsAnExistingOne) {
  const struct {
    unsigned next_reply, stored;
  } cases[] = {{0, 5}, {3, 3}, {9, 5}};  // none; the first answer; a message that is gone
  for (const auto& c : cases) {
    put_msg(2, HeaderSpec{.next_reply = c.next_reply}, "");
    put_msg(3, HeaderSpec{.reply_to = 2}, "");
    put_msg(5, HeaderSpec{.reply_to = 2}, "");
    open_area();
    // Both arguments are stored numbers: the area has three messages, so 5 could not be a message
    // number.
    EXPECT_EQ(FidoMsgLinkReply(2, 5), 1);
    EXPECT_EQ(read_file(dir_.file("2.msg")).substr(188, 2), le16(c.stored)) << c.next_reply;
  }
}

TEST_F(FidoTest, CreationStepsOverAFileMadeAfterTheScan) {
  put_msg(1, HeaderSpec{}, "");
  open_area();
  put_msg(2, HeaderSpec{.from = "Tosser"}, "tossed\r");  // a tosser writes 2.msg meanwhile
  MessagePtr m = new_message(2);
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(FidoMsgWriteText(std::nullopt), kWriteOk);
  // Checked after the text is complete, since the name is taken only then; the list from the scan
  // still has 2 as free.
  EXPECT_EQ(m->msgnum, 3u);
  EXPECT_EQ(read_file(dir_.file("2.msg")), header_bytes(HeaderSpec{.from = "Tosser"}) + "tossed\r");
}

TEST_F(FidoTest, HeaderUpdateKeepsText) {
  // The bytes after the terminating zero are not part of the text, but an update of the header
  // alone must keep them too.
  put_msg(1, HeaderSpec{.from = "Alice", .to = "Bob"}, "text\r\0junk"s);
  open_area();
  MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(m);
  m->attrib |= ATTR_RECEIVED;
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  std::string bytes = read_file(dir_.file("1.msg"));
  EXPECT_EQ(bytes.substr(186, 2), le16(ATTR_RECEIVED));
  EXPECT_EQ(bytes.substr(kFidoHeaderSize), "text\r\0junk"s);
  // Without MSG_NEW a number that is not in the area is an error; an update does not create the
  // file.
  m->msgnum = 99;  // not stored
  EXPECT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteFailed);
  EXPECT_FALSE(exists(dir_.file("99.msg")));
}

TEST_F(FidoTest, ReplyLinksThatDoNotFitAreLeftOut) {
  put_msg(1, HeaderSpec{}, "");
  put_msg(3, HeaderSpec{}, "");
  put_msg(70000, HeaderSpec{}, "");
  open_area();
  MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  // Links in a record are message numbers: 2 stands for stored 3, which fits a word, and 3 for
  // stored 70000, which does not and is written as no link.
  m->reply_to = 2;
  m->replies[0] = 3;
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_HEADER_ONLY), kWriteOk);
  std::string bytes = read_file(dir_.file("1.msg"));
  EXPECT_EQ(bytes.substr(184, 2), le16(3));
  EXPECT_EQ(bytes.substr(188, 2), le16(0));  // 70000 would read back as 4464
}

TEST_F(FidoTest, RewriteReplacesStoredMessageWhole) {
  // Much longer than its replacement, so any remains of the old text would show after the new one.
  put_msg(1, HeaderSpec{}, std::string(500, 'o') + '\0');
  open_area();
  MessagePtr m = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  ASSERT_EQ(FidoMsgWriteHeader(*m, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(FidoMsgWriteText("short\r"), kWriteOk);
  // 500 characters and a zero: the new text gathers in a separate file, and readers see the old
  // message until the last call.
  EXPECT_EQ(read_file(dir_.file("1.msg")).size(), kFidoHeaderSize + 501);  // untouched until the end
  ASSERT_EQ(FidoMsgWriteText(std::nullopt), kWriteOk);
  EXPECT_EQ(read_file(dir_.file("1.msg")).substr(kFidoHeaderSize), "short\r\0"s);
  EXPECT_FALSE(exists(dir_.file("1.msg.tmp")));
}

TEST_F(FidoTest, FailedWritesLeaveNoPartialMessage) {
  put_msg(1, HeaderSpec{}, "original\r\0"s);
  const std::string original = read_file(dir_.file("1.msg"));
  open_area();
  {
    // Room for the header and 10 bytes of text, so the failure comes in the text and not at the
    // start.
    FileSizeLimit full(kFidoHeaderSize + 10);
    MessagePtr fresh = new_message(2);
    ASSERT_EQ(FidoMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
    EXPECT_EQ(FidoMsgWriteText(std::string(50, 'x')), kWriteFailed);
    // A failure sticks: completing the message fails too, instead of giving a name to a file with
    // part of the text.
    EXPECT_EQ(FidoMsgWriteText(std::nullopt), kWriteFailed);
    EXPECT_FALSE(exists(dir_.file("2.msg")));

    MessagePtr stored = FidoMsgReadHeader(1, RD_HEADER_ONLY);
    ASSERT_EQ(FidoMsgWriteHeader(*stored, WR_WITH_TEXT), kWriteOk);
    EXPECT_EQ(FidoMsgWriteText(std::string(50, 'y')), kWriteFailed);
    // Closing after the failed write gives up the rewrite, and 1.msg keeps its old content.
    FidoMsgClose();

    // Less than a header, for a message without text, which is created and completed in one call
    // and has to report the failure there.
    FileSizeLimit tiny(100);
    MessagePtr header_only = new_message(5);
    EXPECT_EQ(FidoMsgWriteHeader(*header_only, WR_HEADER_ONLY), kWriteFailed);
    EXPECT_FALSE(exists(dir_.file("5.msg")));
  }
  EXPECT_EQ(read_file(dir_.file("1.msg")), original);
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(FidoTest, AbandonRemovesMessageBeingWritten) {
  open_area();
  MessagePtr fresh = new_message(1);
  ASSERT_EQ(FidoMsgWriteHeader(*fresh, WR_WITH_TEXT), kWriteOk);
  ASSERT_EQ(FidoMsgWriteText("half a message"), kWriteOk);
  EXPECT_EQ(CurBase().MsgAbandon(), 1);
  EXPECT_FALSE(exists(dir_.file("1.msg")));
  // The number was given out but the message was not completed, so it must not be listed.
  EXPECT_TRUE(FidoMessageNumbers().empty());
  // No message is being written any more, so further text is refused.
  EXPECT_EQ(FidoMsgWriteText("late"), kWriteFailed);
}

TEST_F(FidoTest, DeleteRescansAndReportsFailure) {
  for (uint32_t n : {1u, 2u, 3u}) put_msg(n, HeaderSpec{}, "");
  open_area();
  EXPECT_EQ(FidoMsgDelete(2), 1);
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1, 3}));
  // Deletion goes by stored number: as a message number, 2 would now mean 3.msg and the call would
  // delete it.
  EXPECT_EQ(FidoMsgDelete(2), 0);
  EXPECT_EQ(FidoMsgAreaClose(), 1);
  EXPECT_EQ(CurArea().status, 0);
}

}  // namespace
}  // namespace tumek
