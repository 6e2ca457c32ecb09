// The Squish base: bases written by a real tosser read back exactly as its
// own library lists them; damaged bases read as far as they can and never
// written; what the base writes checked by the tests' own Squish reader.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "core/date.h"
#include "msgbase/fileio.h"
#include "msgbase/squish.h"
#include "msgbase/squish_check.h"
#include "msgbase/squish_format.h"
#include "msgbase/test_support.h"
#include "msgbase/tossed_manifest.h"

namespace tumek {
namespace {

using namespace testing_support;
using namespace tossed_manifest;


// The control lines and text as a *.msg text carries them, in the reader's
// line-feed form, made by the tests' reader.
std::string expected_text(const squish_check::Msg& m) {
  std::string out;
  std::stringstream cs(m.control);
  for (std::string piece; std::getline(cs, piece, '\x01');)
    if (!piece.empty()) out += "\x01" + piece + "\n";
  for (char c : m.text) out += c == '\r' ? '\n' : c;
  return out;
}

// Writes one message through the current base; gives its stored number.
uint32_t write_message(const std::string& from, const std::string& to, const std::string& subject,
                       const std::string& text, uint32_t reply_to = 0) {
  MessageRecord m;
  clearmsg(m);
  m.flags = MSG_NEW;
  m.from_name = from;
  m.to_name = to;
  m.subject = subject;
  m.date_written = 1700000000;
  m.reply_to = reply_to;
  m.from_addr = CurArea().addr;
  if (CurBase().WriteHeader(m, WR_WITH_TEXT) != kWriteOk) return 0;
  if (CurBase().WriteText(text) != kWriteOk) return 0;
  if (CurBase().WriteText(std::nullopt) != kWriteOk) return 0;
  CurBase().MsgClose();
  return m.msgnum;
}

class SquishTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    // Read as the message reader reads a base: the bytes as stored, soft
    // returns left to the decoding in the message's own set.
    stripSoft = 0;
    rot13 = 0;
    string_vars.username = "Test Sysop";
    SquishSetLockWait(300);
  }
  void TearDown() override {
    SquishSetLockWait(3000);
    BaseTest::TearDown();
  }
  MsgArea& squish_area(const std::string& path, uint32_t flags = AREA_ECHOMAIL) {
    MsgArea& a = make_area(BASE_SQUISH, path, flags);
    a.path = path;
    return a;
  }
  // A copy of a fixture base in the test's directory; gives its path.
  std::string copy_fixture(const std::string& state, const std::string& name) {
    const std::string to = dir_.path() + "/" + state + "." + name;
    for (const char* ext : {".sqd", ".sqi"})
      std::filesystem::copy_file(kFixtures + "/" + state + "/" + name + ext, to + ext);
    return to;
  }
  std::string files(const std::string& path) { return read_file(path + ".sqd") + "|" + read_file(path + ".sqi"); }
};

// Every message of the tosser's Squish bases, before and after it posted
// and scanned, reads as its library lists it: numbers, ids, attributes,
// names, subjects, MSGIDs and reply links; the text with its control lines
// as the tests' own reader finds it.
TEST_F(SquishTest, FixtureBasesReadAsListed) {
  struct Case {
    const char* state;
    const char* file;
    const char* area;
    const char* set;
  };
  for (const Case& c : {Case{"tossed", "squish.echo", "SQUISH.ECHO", "CP437"},
                        Case{"tossed", "cyr.squish", "CYR.SQUISH", "CP866"},
                        Case{"posted", "squish.echo", "SQUISH.ECHO", "CP437"}}) {
    SCOPED_TRACE(std::string(c.state) + "/" + c.file);
    const std::string path = copy_fixture(c.state, c.file);
    const std::string before = files(path);
    const std::vector<Listed> listed = manifest(c.state, c.area);
    const squish_check::Base check = squish_check::read(path);
    ASSERT_FALSE(listed.empty());
    squish_area(path);
    ASSERT_EQ(open_area(), listed.size());
    EXPECT_EQ(SquishError(), "");
    for (const Listed& l : listed) {
      SCOPED_TRACE("message " + std::to_string(l.num));
      std::string text;
      MessagePtr m = read_listed(l, c.set, text);
      ASSERT_TRUE(m);
      EXPECT_EQ((m->flags & MSG_SCANNED) != 0, (l.attr & 0x10000) != 0);
      std::vector<uint32_t> replies;
      for (uint32_t r : m->replies)
        if (r != 0) replies.push_back(CurBase().MsgnToUid(r));
      EXPECT_EQ(replies, l.replies);
      ASSERT_LT(l.num - 1, check.chain.size());
      const squish_check::Msg& stored = check.chain[l.num - 1];
      EXPECT_EQ(text, expected_text(stored));
      EXPECT_EQ(m->from_addr.zone, stored.orig[0]);
      EXPECT_EQ(m->from_addr.net, stored.orig[1]);
      EXPECT_EQ(m->from_addr.node, stored.orig[2]);
      EXPECT_EQ(m->from_addr.point, stored.orig[3]);
      EXPECT_EQ(m->date_written, parsedate(stored.date_text));
    }
    CurBase().AreaClose();
    // Reading writes nothing.
    EXPECT_EQ(files(path), before);
  }
}

// Fields read from the bytes of known messages: addresses, the date text
// (whose seconds the DOS stamp cannot hold), the arrival stamp, a point.
TEST_F(SquishTest, FixtureFieldsAndDates) {
  squish_area(copy_fixture("tossed", "squish.echo"));
  ASSERT_EQ(open_area(), 23u);
  MessagePtr first = CurBase().ReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(first);
  EXPECT_EQ(show_address(first->from_addr), "2:5020/100");
  EXPECT_EQ(show_address(first->to_addr), "2:5020/9999");
  EXPECT_STREQ(itime(first->date_written), "2024-03-01 09:37:00");
  EXPECT_NE(first->date_arrived, 0);
  MessagePtr point = CurBase().ReadHeader(3, RD_HEADER_ONLY);
  EXPECT_EQ(show_address(point->from_addr), "2:5020/300.7");
  MessagePtr y2k = CurBase().ReadHeader(23, RD_HEADER_ONLY);
  EXPECT_STREQ(itime(y2k->date_written), "1999-12-31 23:59:59");
  MessagePtr empty = CurBase().ReadHeader(20, RD_WITH_TEXT);
  EXPECT_EQ(*empty->subject, "");
}

// Scanning counts from the header (and the last-read file), the same as
// opening finds; with gaps in the ids the base is opened to count.
TEST_F(SquishTest, ScanAgreesWithOpen) {
  for (const char* state : {"tossed", "posted"}) {
    SCOPED_TRACE(state);
    const std::string path = copy_fixture(state, "squish.echo");
    for (uint32_t uid : {0u, 5u, 26u, 99u}) {
      std::string sql(8, '\0');
      sql[4] = static_cast<char>(uid);
      write_file(path + ".sql", sql);
      switch_vars.user_offset = 1;
      MsgArea& a = squish_area(path);
      MsgArea scanned = a;
      const uint32_t n = CurBase().AreaScan(scanned);
      EXPECT_EQ(n, open_area());
      EXPECT_EQ(scanned.lastread_msg, a.lastread_msg) << uid;
      EXPECT_EQ(scanned.curr_msg, a.curr_msg) << uid;
      CurBase().AreaClose();
    }
    std::filesystem::remove(path + ".sqd");
    std::filesystem::remove(path + ".sqi");
  }
}

// A damaged base: what can be read is shown, the damage is named, and no
// write changes a byte of it.
TEST_F(SquishTest, DamagedBasesAreReadNeverWritten) {
  const std::string source = kFixtures + "/posted/squish.echo";
  const std::string sqd = read_file(source + ".sqd"), sqi = read_file(source + ".sqi");
  const squish_check::Base ok = squish_check::read(source);
  auto set32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::string& d, std::string& i)> mutate;
    const char* damage;
    uint32_t readable;  // a message still read whole
  };
  const uint32_t third = ok.index_offsets[2], fifth = ok.index_offsets[4];
  const std::vector<Case> cases = {
      {"bad frame id", [&](std::string& d, std::string&) { set32(d, third, 0x12345678); }, "points at no frame", 1},
      {"chain loops", [&](std::string& d, std::string&) { set32(d, fifth + 4, third); }, "chain", 1},
      {"chain runs past the end", [&](std::string& d, std::string&) { set32(d, fifth + 4, 0x7FFFFFF0); }, "chain", 1},
      {"index points nowhere", [&](std::string&, std::string& i) { set32(i, 2 * 12, 0x00FFFFFF); }, "outside the data", 1},
      {"index cut short", [&](std::string&, std::string& i) { i.resize(10 * 12); }, "fewer records", 1},
      {"frame longer than the data", [&](std::string& d, std::string&) { set32(d, third + 12, 0x10000000); }, "past the end of the data", 1},
      {"count above the ids", [&](std::string& d, std::string&) { set32(d, 4, 5000); set32(d, 8, 5000); }, "counts", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = sqd, i = sqi;
    c.mutate(d, i);
    const std::string path = dir_.path() + "/damaged";
    write_file(path + ".sqd", d);
    write_file(path + ".sqi", i);
    squish_area(path);
    const uint32_t n = open_area();
    if (c.readable != 0) {
      ASSERT_GE(n, c.readable);
      MessagePtr m = CurBase().ReadHeader(c.readable, RD_WITH_TEXT);
      ASSERT_TRUE(m);
      EXPECT_EQ(*m->from_name, "Alice Anderson");
      read_all_lines(c.readable);
    }
    for (uint32_t k = 1; k <= n; ++k) {
      MessagePtr m = CurBase().ReadHeader(k, RD_WITH_TEXT);
      ASSERT_TRUE(m);
      read_all_lines(k);
    }
    const std::string before = files(path);
    write_message("Me", "All", "New", "text\r");
    if (n > 1) {
      CurBase().Delete(CurBase().MsgnToUid(1));
      CurBase().LinkReply(CurBase().MsgnToUid(1), CurBase().MsgnToUid(2));
      MessagePtr m = CurBase().ReadHeader(1, RD_HEADER_ONLY);
      m->attrib |= ATTR_RECEIVED;
      CurBase().WriteHeader(*m, WR_HEADER_ONLY);
    }
    EXPECT_NE(SquishError().find(c.damage), std::string::npos) << SquishError();
    EXPECT_EQ(files(path), before);
    CurBase().AreaClose();
  }
}

// A base that another program is writing (an index record with no frame
// yet, a frame marked as being rewritten) is not damaged: the message shows
// a note and the rest reads.
TEST_F(SquishTest, MessagesBeingWrittenAreNotDamage) {
  std::string sqd = read_file(kFixtures + "/tossed/squish.echo.sqd");
  std::string sqi = read_file(kFixtures + "/tossed/squish.echo.sqi");
  const squish_check::Base ok = squish_check::read(kFixtures + "/tossed/squish.echo");
  sqi.replace(22 * 12, 4, std::string(4, '\0'));  // the last message: no frame yet
  sqd[ok.index_offsets[4] + 24] = 3;               // the fifth: being rewritten
  const std::string path = dir_.path() + "/busy";
  write_file(path + ".sqd", sqd);
  write_file(path + ".sqi", sqi);
  squish_area(path);
  ASSERT_EQ(open_area(), 23u);
  for (uint32_t k : {5u, 23u}) {
    MessagePtr m = CurBase().ReadHeader(k, RD_WITH_TEXT);
    ASSERT_TRUE(m);
    EXPECT_NE(joined(read_all_lines(k)).find("being written by another program"), std::string::npos);
  }
  MessagePtr m = CurBase().ReadHeader(6, RD_WITH_TEXT);
  EXPECT_EQ(*m->from_name, "Bartholomew Maximilian Fitzgerald I");
  EXPECT_EQ(SquishError(), "");
}

// The first message into an empty path creates the base; messages go at
// the end of the chain with their UMSGIDs, control information apart from
// the text, Local set; a reply is linked both ways.
TEST_F(SquishTest, NewBaseAndReplies) {
  const std::string path = dir_.path() + "/new";
  squish_area(path);
  EXPECT_EQ(open_area(), 0u);
  const uint32_t first = write_message("Me", "All", "Hello", "\x01MSGID: 2:250/100 1\r\x01PID: T\rBody\r--- T\r");
  ASSERT_EQ(first, 1u) << SquishError();
  CurBase().AreaClose();
  EXPECT_EQ(open_area(), 1u);
  const uint32_t second = write_message("You", "Me", "Re: Hello", "\x01REPLY: 2:250/100 1\rAnswer\r", 1);
  ASSERT_EQ(second, 2u) << SquishError();
  EXPECT_EQ(CurBase().LinkReply(first, second), 1);
  const squish_check::Base b = squish_check::read(path);
  EXPECT_EQ(b.num_msg, 2u);
  EXPECT_EQ(b.high_msg, 2u);
  EXPECT_EQ(b.uid, 3u);
  EXPECT_TRUE(b.chain_ok);
  EXPECT_TRUE(b.tiled);
  ASSERT_EQ(b.chain.size(), 2u);
  EXPECT_EQ(b.index_offsets, (std::vector<uint32_t>{b.chain[0].offset, b.chain[1].offset}));
  EXPECT_EQ(b.index_uids, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(b.index_hashes[1], squish_check::hash("Me"));
  EXPECT_EQ(b.chain[0].offset, 256u);
  const squish_check::Msg& m = b.chain[0];
  EXPECT_EQ(m.attr, 0x00020100u);  // UMSGID valid, Local
  EXPECT_EQ(m.from, "Me");
  EXPECT_EQ(m.subject, "Hello");
  EXPECT_EQ(m.control, "\x01MSGID: 2:250/100 1\x01PID: T");
  EXPECT_EQ(m.text, "Body\r--- T\r");
  EXPECT_EQ(m.umsgid, 1u);
  EXPECT_EQ(m.orig[0], 2);
  EXPECT_EQ(m.orig[1], 250);
  EXPECT_EQ(m.orig[2], 100);
  EXPECT_EQ(m.date_text, std::string(mtime(1700000000)));
  EXPECT_EQ(m.replies[0], 2u);
  EXPECT_EQ(b.chain[1].reply_to, 1u);
  // Read back through the base.
  MessagePtr r = CurBase().ReadHeader(1, RD_WITH_TEXT);
  EXPECT_EQ(joined(read_all_lines(1)), "\x01MSGID: 2:250/100 1\n\x01PID: T\nBody\n--- T\n");
  EXPECT_EQ(r->replies[0], 2u);
  EXPECT_EQ(r->date_written, 1700000000);
}

// Into the tosser's posted base: a message that fits the free frame takes
// it (the free chain empties), a larger one goes at the end; every other
// message stays byte for byte.
TEST_F(SquishTest, NewMessagesReuseFreeFramesElseAppend) {
  const std::string path = copy_fixture("posted", "squish.echo");
  const squish_check::Base before = squish_check::read(path);
  ASSERT_EQ(before.frees.size(), 1u);
  const std::string sqd_before = read_file(path + ".sqd");
  squish_area(path);
  ASSERT_EQ(open_area(), 28u);
  ASSERT_EQ(write_message("Me", "All", "Small", "small\r"), 31u) << SquishError();
  ASSERT_EQ(write_message("Me", "All", "Large", std::string(5000, 'x') + "\r"), 32u) << SquishError();
  const squish_check::Base after = squish_check::read(path);
  EXPECT_TRUE(after.chain_ok);
  EXPECT_TRUE(after.tiled);
  EXPECT_TRUE(after.frees.empty());
  EXPECT_EQ(after.num_msg, 30u);
  ASSERT_EQ(after.chain.size(), 30u);
  EXPECT_EQ(after.chain[28].offset, before.frees[0].offset);
  EXPECT_EQ(after.chain[28].frame_length, before.frees[0].frame_length);
  EXPECT_EQ(after.chain[28].subject, "Small");
  EXPECT_EQ(after.chain[29].offset, before.end);
  EXPECT_EQ(after.chain[29].text.size(), 5001u);
  for (size_t i = 0; i < 28; ++i) {
    EXPECT_EQ(after.chain[i].text, before.chain[i].text);
    EXPECT_EQ(after.chain[i].subject, before.chain[i].subject);
    EXPECT_EQ(after.index_uids[i], before.index_uids[i]);
  }
  // Besides the new frames, the old last frame's next link and the base
  // header changed, nothing else.
  const std::string sqd = read_file(path + ".sqd");
  const uint32_t old_last = before.last;
  for (size_t at = 256; at < sqd_before.size(); ++at) {
    const bool in_new = at >= before.frees[0].offset && at < before.frees[0].offset + 28 + before.frees[0].frame_length;
    const bool link = at >= old_last + 4 && at < old_last + 8;
    if (!in_new && !link) {
      ASSERT_EQ(sqd[at], sqd_before[at]) << at;
    }
  }
}

// A received mark and a changed header are written in place: the header's
// attribute and the index record's received bit, nothing else.
TEST_F(SquishTest, ReceivedMarkInPlace) {
  const std::string path = copy_fixture("tossed", "squish.echo");
  const std::string sqd = read_file(path + ".sqd"), sqi = read_file(path + ".sqi");
  squish_area(path);
  ASSERT_EQ(open_area(), 23u);
  MessagePtr m = CurBase().ReadHeader(5, RD_HEADER_ONLY);
  m->attrib |= ATTR_RECEIVED;
  ASSERT_EQ(CurBase().WriteHeader(*m, WR_HEADER_ONLY), kWriteOk) << SquishError();
  const squish_check::Base b = squish_check::read(path);
  std::string want_sqd = sqd, want_sqi = sqi;
  want_sqd[b.index_offsets[4] + 28] = static_cast<char>(want_sqd[b.index_offsets[4] + 28] | 4);
  want_sqi[4 * 12 + 11] = static_cast<char>(want_sqi[4 * 12 + 11] | 0x80);
  EXPECT_EQ(read_file(path + ".sqd"), want_sqd);
  EXPECT_EQ(read_file(path + ".sqi"), want_sqi);
}

// A delete takes the message out of the chain and the index and puts its
// frame on the free chain; later numbers move up, UMSGIDs stay.
TEST_F(SquishTest, DeleteFreesTheFrame) {
  const std::string path = copy_fixture("tossed", "squish.echo");
  const squish_check::Base before = squish_check::read(path);
  squish_area(path);
  ASSERT_EQ(open_area(), 23u);
  ASSERT_EQ(CurBase().Delete(2), 1) << SquishError();
  ASSERT_EQ(CurBase().Delete(23), 1) << SquishError();
  const squish_check::Base b = squish_check::read(path);
  EXPECT_TRUE(b.chain_ok);
  EXPECT_TRUE(b.tiled);
  EXPECT_EQ(b.num_msg, 21u);
  EXPECT_EQ(b.uid, 24u);
  ASSERT_EQ(b.frees.size(), 2u);
  EXPECT_EQ(b.frees[0].offset, before.index_offsets[1]);
  EXPECT_EQ(b.frees[1].offset, before.index_offsets[22]);
  EXPECT_EQ(b.index_uids[1], 3u);
  EXPECT_EQ(b.sqi_size, before.sqi_size);  // blank records end the index
  EXPECT_EQ(CurBase().UidToMsgn(3), 2u);
  MessagePtr m = CurBase().ReadHeader(2, RD_HEADER_ONLY);
  EXPECT_EQ(m->msgnum, 3u);
  // A new message takes a freed frame when it fits.
  ASSERT_EQ(write_message("Me", "All", "Again", "x\r"), 24u) << SquishError();
  const squish_check::Base again = squish_check::read(path);
  EXPECT_TRUE(again.chain_ok);
  EXPECT_EQ(again.chain.back().offset, before.index_offsets[1]);
  EXPECT_EQ(again.frees.size(), 1u);
}

// A changed text that fits its frame is written in place; a longer one
// moves to a new frame in the same place of the chain, the old frame freed.
TEST_F(SquishTest, ChangedTextInPlaceOrMoved) {
  const std::string path = copy_fixture("tossed", "squish.echo");
  const squish_check::Base before = squish_check::read(path);
  squish_area(path);
  ASSERT_EQ(open_area(), 23u);
  for (const std::string& text : {std::string("short\r"), std::string(3000, 'y') + "\r"}) {
    MessagePtr m = CurBase().ReadHeader(4, RD_HEADER_ONLY);
    ASSERT_EQ(CurBase().WriteHeader(*m, WR_WITH_TEXT), kWriteOk);
    CurBase().WriteText("\x01MSGID: 2:203/0 65e1a006\r" + text);
    ASSERT_EQ(CurBase().WriteText(std::nullopt), kWriteOk) << SquishError();
    const squish_check::Base b = squish_check::read(path);
    EXPECT_TRUE(b.chain_ok);
    EXPECT_TRUE(b.tiled);
    EXPECT_EQ(b.num_msg, 23u);
    EXPECT_EQ(b.chain[3].text, text);
    EXPECT_EQ(b.chain[3].umsgid, 4u);
    EXPECT_EQ(b.chain[3].from, "Erik Ericsson");
    EXPECT_EQ(b.index_offsets[3], b.chain[3].offset);
    if (text.size() < 100) EXPECT_EQ(b.chain[3].offset, before.index_offsets[3]);
    else EXPECT_EQ(b.frees.size(), 1u);
  }
}

// The last-read file holds the UMSGID of the last message read at the
// user's offset, and opening finds its position again.
TEST_F(SquishTest, LastReadFile) {
  const std::string path = copy_fixture("posted", "squish.echo");
  switch_vars.user_offset = 2;
  MsgArea& a = squish_area(path);
  ASSERT_EQ(open_area(), 28u);
  a.lastread_msg = a.curr_msg = 27;  // UMSGID 28
  EXPECT_EQ(CurBase().AreaSetLast(a), kLastReadSaved);
  EXPECT_EQ(read_file(path + ".sql"), std::string(8, '\0') + std::string("\x1c\0\0\0", 4));
  CurBase().AreaClose();
  open_area();
  EXPECT_EQ(CurArea().lastread_msg, 27u);
}

// A base another program keeps locked is not written: the write gives up
// with the reason and no byte changes.
TEST_F(SquishTest, LockedBaseIsNotWritten) {
  const std::string path = copy_fixture("tossed", "cyr.squish");
  const std::string before = files(path);
  squish_area(path);
  ASSERT_EQ(open_area(), 9u);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    UniqueFd fd(::open((path + ".sqd").c_str(), O_RDWR));
    if (lock_first_byte(fd.get(), 0) != LockResult::locked) _exit(1);
    (void)!write(ready[1], "x", 1);
    sleep(2);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(write_message("Me", "All", "Locked", "x\r"), 0u);
  EXPECT_NE(SquishError().find("stays locked by another program; nothing was written"), std::string::npos);
  EXPECT_EQ(CurBase().Delete(1), 0);
  EXPECT_EQ(files(path), before);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace tumek
