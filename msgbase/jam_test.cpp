// The JAM base: messages tossed by a real tosser (Debian's crashmail) read
// back, and what the base writes checked by the tests' own JAM reader and by
// the tosser.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include "msgbase/jam.h"
#include "msgbase/jam_check.h"
#include "msgbase/test_support.h"
#include "msgbase/tossed_manifest.h"

namespace tumek {
namespace {

using namespace testing_support;

// Writes one message through the current base; gives its stored number.
uint32_t write_message(const std::string& from, const std::string& to, const std::string& subject,
                       const std::vector<std::string>& lines, uint32_t reply_to = 0) {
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
  for (const std::string& l : lines) {
    if (CurBase().WriteText(l) != kWriteOk) return 0;
  }
  if (CurBase().WriteText(std::nullopt) != kWriteOk) return 0;
  CurBase().MsgClose();
  return m.msgnum;
}

class JamTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    stripSoft = 1;
    rot13 = 0;
    string_vars.username = "Test Sysop";
    JamSetLockWait(300);
  }
  void TearDown() override {
    JamSetLockWait(3000);
    BaseTest::TearDown();
  }
  MsgArea& jam_area(const std::string& path, uint32_t flags) {
    MsgArea& a = make_area(BASE_JAM, path, flags);
    a.path = path;
    return a;
  }
  std::vector<std::string> read_text(uint32_t n, MessagePtr* header = nullptr) {
    MessagePtr m = CurBase().ReadHeader(n, RD_WITH_TEXT);
    std::vector<std::string> lines = m ? read_all_lines(n) : std::vector<std::string>{};
    CurBase().MsgClose();
    if (header) *header = std::move(m);
    return lines;
  }
};

// ---- written by another tosser ----

// Every message of the other tosser's JAM base, before and after it posted
// and scanned, reads as its library lists it: numbers, attributes, names,
// subjects, MSGIDs and reply links (its first answer, and each answer
// followed by its next sibling in the answered message's list).
TEST_F(JamTest, FixtureBaseOfAnotherTosserReadsAsListed) {
  using namespace tossed_manifest;
  for (const char* state : {"tossed", "posted"}) {
    SCOPED_TRACE(state);
    const std::string path = dir_.path() + "/" + state + ".jam.echo";
    std::string before;
    for (const char* ext : {".jhr", ".jdx", ".jdt"}) {
      std::filesystem::copy_file(kFixtures + "/" + state + "/jam.echo" + ext, path + ext);
      before += read_file(path + ext);
    }
    const std::vector<Listed> listed = manifest(state, "JAM.ECHO");
    ASSERT_FALSE(listed.empty());
    jam_area(path, AREA_ECHOMAIL);
    ASSERT_EQ(open_area(), listed.size());
    EXPECT_EQ(JamError(), "");
    std::map<uint32_t, std::vector<uint32_t>> answers;  // by stored number
    for (const Listed& l : listed) {
      SCOPED_TRACE("message " + std::to_string(l.num));
      std::string text;
      MessagePtr m = read_listed(l, "CP437", text);
      ASSERT_TRUE(m);
      for (uint32_t r : m->replies)
        if (r != 0) answers[l.uid].push_back(CurBase().MsgnToUid(r));
    }
    for (const Listed& l : listed) {
      SCOPED_TRACE("links of message " + std::to_string(l.num));
      const std::vector<uint32_t>& mine = answers[l.uid];
      EXPECT_EQ(mine.empty() ? 0 : mine.front(), l.first_reply);
      if (l.reply_to == 0) continue;
      const std::vector<uint32_t>& siblings = answers[l.reply_to];
      const auto at = std::find(siblings.begin(), siblings.end(), l.uid);
      ASSERT_NE(at, siblings.end());
      EXPECT_EQ(at + 1 == siblings.end() ? 0 : *(at + 1), l.next_reply);
    }
    CurBase().AreaClose();
    // Reading writes nothing.
    std::string after;
    for (const char* ext : {".jhr", ".jdx", ".jdt"}) after += read_file(path + ext);
    EXPECT_EQ(after, before);
  }
}

// ---- tossed by crashmail ----

class TossedJamTest : public JamTest {
 protected:
  void SetUp() override {
    JamTest::SetUp();
    if (!have_tosser()) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"in", "out", "tmp", "pkt", "net", "echo", "bad"}) std::filesystem::create_directory(dir_.file(d));
    const std::string& root = dir_.path();
    std::ofstream prefs(dir_.file("cm.prefs"));
    prefs << "SYSOP \"Test Sysop\"\nLOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 1\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE IGNORE\n"
          << "INBOUND \"" << root << "/in\"\nOUTBOUND \"" << root << "/out\"\n"
          << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
          << "PACKETDIR \"" << root << "/out\"\nSTATSFILE \"" << root << "/stats\"\n"
          << "JAM_LINK\nAKA 2:250/100.0\nDOMAIN \"fidonet\"\nNODE 2:250/200.0 \"\" \"\"\n"
          << "NETMAIL \"NETMAIL\" 2:250/100.0 JAM \"" << root << "/net/netmail\"\n"
          << "AREA \"BAD\" 2:250/100.0 JAM \"" << root << "/bad/bad\"\n"
          << "AREA \"TEST.ECHO\" 2:250/100.0 JAM \"" << root << "/echo/test\"\nEXPORT 2:250/200\n";
    prefs.close();
    write_file(dir_.file("t1.txt"), "Hello there\nSecond line \xc3\xa4\n");
    write_file(dir_.file("m1.txt"), "\x01MSGID: 2:250/200 11111111\nFirst\n");
    write_file(dir_.file("m2.txt"), "\x01MSGID: 2:250/200 22222222\n\x01REPLY: 2:250/200 11111111\nAnswer\n");
    crashwrite("FROMNAME \"Alice Sender\" FROMADDR 2:250/200.5 TONAME \"Bob Receiver\" TOADDR 2:250/100 "
               "SUBJECT \"Netmail subject\" TEXT " + root + "/t1.txt");
    crashwrite("FROMNAME \"Carol Echo\" FROMADDR 2:250/200 TONAME All SUBJECT \"Echo one\" AREA TEST.ECHO "
               "ORIGIN \"Test origin\" NOMSGID TEXT " + root + "/m1.txt");
    crashwrite("FROMNAME \"Dave Echo\" FROMADDR 2:250/200 TONAME \"Carol Echo\" SUBJECT \"Re: Echo one\" "
               "AREA TEST.ECHO ORIGIN \"Test origin\" NOMSGID TEXT " + root + "/m2.txt");
    toss();
  }
  void crashwrite(const std::string& args) { run_quietly("crashwrite DIR " + dir_.path() + "/pkt " + args); }
  void toss() { run_quietly("crashmail SETTINGS " + dir_.path() + "/cm.prefs TOSSDIR " + dir_.path() + "/pkt NOSECURITY"); }
  void scan() { run_quietly("crashmail SETTINGS " + dir_.path() + "/cm.prefs SCAN"); }
};

TEST_F(TossedJamTest, NetmailReadsAsAStoredMessage) {
  jam_area(dir_.file("net/netmail"), AREA_NETMAIL);
  ASSERT_EQ(open_area(), 1u);
  MessagePtr m;
  auto lines = read_text(1, &m);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->msgnum, 1u);
  EXPECT_EQ(m->from_name, "Alice Sender");
  EXPECT_EQ(m->to_name, "Bob Receiver");
  EXPECT_EQ(m->subject, "Netmail subject");
  EXPECT_GT(m->date_written, time(nullptr) - 120);
  EXPECT_TRUE(m->attrib & ATTR_PRIVATE);
  EXPECT_EQ(m->from_addr.point, 5);
  EXPECT_EQ(m->from_addr.node, 200);
  EXPECT_EQ(m->to_addr.node, 100);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "\x01INTL 2:250/100 2:250/200\n");
  EXPECT_EQ(lines[1], "\x01" "FMPT 5\n");
  EXPECT_EQ(lines[2].rfind("\x01MSGID: 2:250/200.5 ", 0), 0u);
  EXPECT_EQ(lines[3], "Hello there\n");
  EXPECT_EQ(lines[4], "Second line \xc3\xa4\n");
  EXPECT_EQ(lines[5], "");
}

TEST_F(TossedJamTest, EchomailWithTrailerAndLastRead) {
  jam_area(dir_.file("echo/test"), AREA_ECHOMAIL);
  ASSERT_EQ(open_area(), 2u);
  EXPECT_EQ(CurArea().lastread_msg, 0u);  // no record for this user: nothing read
  MessagePtr m;
  auto lines = read_text(2, &m);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->from_name, "Dave Echo");
  EXPECT_EQ(m->subject, "Re: Echo one");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "\x01MSGID: 2:250/200 22222222\n");
  EXPECT_EQ(lines[1], "\x01REPLY: 2:250/200 11111111\n");
  EXPECT_EQ(lines[2], "Answer\n");
  EXPECT_EQ(lines[lines.size() - 2], "\x01PATH: 250/100\n");

  // The last-read record is kept per user, by name CRC, with stored numbers.
  CurArea().curr_msg = 2;
  CurArea().lastread_msg = 2;
  ASSERT_EQ(CurBase().AreaSetLast(CurArea()), kLastReadSaved);
  const std::string jlr = read_file(dir_.file("echo/test.jlr"));
  ASSERT_EQ(jlr.size(), 16u);
  EXPECT_EQ(jam_check::u32(jlr, 0), jam_check::crc("Test Sysop"));
  EXPECT_EQ(jam_check::u32(jlr, 8), 2u);
  EXPECT_EQ(jam_check::u32(jlr, 12), 2u);
  CurBase().AreaClose();
  CurArea().curr_msg = CurArea().lastread_msg = 0;
  open_area();
  EXPECT_EQ(CurArea().lastread_msg, 2u);
}

TEST_F(TossedJamTest, ReplyDeleteAndLinksKeptForOtherSoftware) {
  jam_area(dir_.file("echo/test"), AREA_ECHOMAIL);
  ASSERT_EQ(open_area(), 2u);
  const uint32_t r1 = write_message("Our User", "Carol Echo", "Re: Echo one",
                                    {"\x01MSGID: 2:250/100 abcdef01\r", "\x01REPLY: 2:250/200 11111111\r", "Ours\r",
                                     "\r", "--- Test\r", " * Origin: Here (2:250/100)\r"}, 1);
  const uint32_t r2 = write_message("Our User", "Carol Echo", "Re: Echo one", {"Second answer\r"}, 1);
  ASSERT_EQ(r1, 3u);
  ASSERT_EQ(r2, 4u);
  auto b = jam_check::read(dir_.file("echo/test"));
  EXPECT_EQ(b.active, 4u);
  ASSERT_EQ(b.msgs.size(), 4u);
  EXPECT_EQ(b.msgs[1].reply_first, 3u);
  EXPECT_EQ(b.msgs[3].reply_to, 1u);
  EXPECT_EQ(b.msgs[3].reply_next, 4u);
  EXPECT_EQ(b.msgs[3].number, 3u);
  EXPECT_EQ(b.msgs[3].one(2), "Our User");
  EXPECT_EQ(b.msgs[3].one(4), "2:250/100 abcdef01");
  EXPECT_EQ(b.msgs[3].msgid_crc, jam_check::crc("2:250/100 abcdef01"));
  EXPECT_EQ(b.msgs[3].one(5), "2:250/200 11111111");
  EXPECT_EQ(b.msgs[3].one(0), "2:250/100");
  EXPECT_EQ(b.msgs[3].text, "Ours\r\r--- Test\r * Origin: Here (2:250/100)\r");
  EXPECT_EQ(b.index[2].first, jam_check::crc("Carol Echo"));
  EXPECT_TRUE(b.msgs[3].attribute & JAM_LOCAL);
  EXPECT_TRUE(b.msgs[3].attribute & JAM_TYPEECHO);

  // Read back through the base: links in positions, the answers' chain.
  open_area();
  MessagePtr first = CurBase().ReadHeader(1, RD_WITH_TEXT);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->replies[0], 3u);
  EXPECT_EQ(first->replies[1], 4u);
  CurBase().MsgClose();

  // Deleting the first answer takes it out of the chain and the counts.
  ASSERT_EQ(CurBase().Delete(3), 1);
  b = jam_check::read(dir_.file("echo/test"));
  EXPECT_EQ(b.active, 3u);
  EXPECT_EQ(b.index[2].second, 0xFFFFFFFFu);
  EXPECT_EQ(b.msgs.count(3), 0u);
  EXPECT_EQ(b.msgs[1].reply_first, 4u);
  EXPECT_EQ(open_area(), 3u);
  EXPECT_EQ(CurBase().MsgnToUid(3), 4u);
  EXPECT_EQ(CurBase().UidToMsgn(4), 3u);
  MessagePtr last;
  auto lines = read_text(3, &last);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->reply_to, 1u);
  EXPECT_EQ(lines[0], "Second answer\n");
}

// The reader reads the message it answers first; the text file that reading
// opened must not keep the answer from being stored.
TEST_F(TossedJamTest, AnswerWrittenAfterReadingTheOriginal) {
  jam_area(dir_.file("echo/test"), AREA_ECHOMAIL);
  ASSERT_EQ(open_area(), 2u);
  ASSERT_FALSE(read_text(1).empty());
  EXPECT_EQ(write_message("Our User", "Carol Echo", "Re: Echo one", {"After reading\r"}, 1), 3u);
  auto b = jam_check::read(dir_.file("echo/test"));
  ASSERT_EQ(b.msgs.count(3), 1u);
  EXPECT_EQ(b.msgs[3].text, "After reading\r");
}

TEST_F(TossedJamTest, TosserExportsWhatWeWriteIntoANewBase) {
  const std::string path = dir_.file("echo/test");
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) std::filesystem::remove(path + ext);
  jam_area(path, AREA_ECHOMAIL);
  EXPECT_EQ(open_area(), 0u);
  string_vars.echomail_jam = dir_.file("echomail.jam");
  ASSERT_EQ(write_message("Our User", "All", "Written here",
                          {"\x01MSGID: 2:250/100 12345678\r", "\x01PID: Test\r", "Hello from us\r", "\r", "--- Test\r",
                           " * Origin: Here (2:250/100)\r"}),
            1u);
  EXPECT_EQ(read_file(dir_.file("echomail.jam")), path + " TEST\n");
  write_message("Our User", "All", "Again", {"More\r"});
  EXPECT_EQ(read_file(dir_.file("echomail.jam")), path + " TEST\n");  // each base once
  scan();
  run_quietly("grep -rqa 'Hello from us' " + dir_.path() + "/out");
  run_quietly("grep -rqa 'MSGID: 2:250/100 12345678' " + dir_.path() + "/out");
  run_quietly("grep -rqa 'PID: Test' " + dir_.path() + "/out");
  auto b = jam_check::read(path);
  EXPECT_TRUE(b.msgs[1].attribute & JAM_SENT);  // the tosser took it
}

TEST_F(TossedJamTest, TosserAndReaderWritingAtOnceLoseNothing) {
  jam_area(dir_.file("echo/test"), AREA_ECHOMAIL);
  ASSERT_EQ(open_area(), 2u);
  JamSetLockWait(20000);
  for (int i = 0; i < 20; ++i) {
    crashwrite("FROMNAME \"Tosser " + std::to_string(i) + "\" FROMADDR 2:250/200 TONAME All SUBJECT Many "
               "AREA TEST.ECHO ORIGIN o NOMSGID TEXT " + dir_.path() + "/t1.txt");
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("crashmail", "crashmail", "SETTINGS", dir_.file("cm.prefs").c_str(), "TOSSDIR", dir_.file("pkt").c_str(),
           "NOSECURITY", static_cast<char*>(nullptr));
    _exit(127);
  }
  int written = 0;
  for (int i = 0; i < 10; ++i) written += write_message("Our User", "All", "Ours " + std::to_string(i), {"x\r"}) != 0;
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(written, 10);
  auto b = jam_check::read(dir_.file("echo/test"));
  // Every message is indexed and whole. (The header block's active count
  // is not checked here: the tosser reads the header block when it opens
  // the base, before it takes the lock, and on its first message writes
  // that copy back, one up; a message we store in between is left out of
  // the count. Reading copes with a short count; two writers of ours keep
  // it exact, below.)
  EXPECT_EQ(b.msgs.size(), 32u);
  int ours = 0, tossed = 0;
  for (auto& [n, m] : b.msgs) {
    EXPECT_TRUE(m.found) << n;
    EXPECT_EQ(m.number, n);
    ours += m.one(2) == "Our User";
    tossed += m.one(2).rfind("Tosser ", 0) == 0;
  }
  EXPECT_EQ(ours, 10);
  EXPECT_EQ(tossed, 20);
}

// ---- written here ----

// Two copies of the program writing into one base at once: each holds the
// lock from reading the header block to writing it back, so no message and
// no count is lost.
TEST_F(JamTest, TwoWritersAtOnceKeepTheCountExact) {
  const std::string path = dir_.file("base");
  jam_area(path, AREA_ECHOMAIL);
  open_area();
  ASSERT_EQ(write_message("A", "B", "S", {"one\r"}), 1u);
  JamSetLockWait(20000);
  constexpr int kEach = 25;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    open_area();  // files of its own
    int ok = 0;
    for (int i = 0; i < kEach; ++i) ok += write_message("Child", "All", "C" + std::to_string(i), {"c\r"}) != 0;
    _exit(ok == kEach ? 0 : 1);
  }
  int written = 0;
  for (int i = 0; i < kEach; ++i) written += write_message("Parent", "All", "P" + std::to_string(i), {"p\r"}) != 0;
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(written, kEach);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto b = jam_check::read(path);
  EXPECT_EQ(b.msgs.size(), 2u * kEach + 1);
  EXPECT_EQ(b.active, 2u * kEach + 1);
  EXPECT_EQ(b.mods, b.active);
  for (auto& [n, m] : b.msgs) {
    EXPECT_TRUE(m.found) << n;
    EXPECT_EQ(m.number, n);
  }
  EXPECT_EQ(open_area(), 2u * kEach + 1);
}

TEST_F(JamTest, NetmailAddressesBecomeSubfieldsAndComeBackAsControlLines) {
  const std::string path = dir_.file("net");
  jam_area(path, AREA_NETMAIL);
  open_area();
  MessageRecord m;
  clearmsg(m);
  m.flags = MSG_NEW;
  m.from_name = "Us";
  m.to_name = "Them";
  m.subject = "Hi";
  m.date_written = 1700000000;
  m.from_addr = NetAddress{.zone = 2, .net = 250, .node = 100, .point = 3, .domain = {}, .flags = NetAddress::fidonet};
  m.to_addr = NetAddress{.zone = 1, .net = 1, .node = 2, .point = 0, .domain = {}, .flags = NetAddress::fidonet};
  ASSERT_EQ(CurBase().WriteHeader(m, WR_WITH_TEXT), kWriteOk);
  for (const char* l : {"\x01INTL 1:1/2 2:250/100\r", "\x01" "FMPT 3\r", "\x01MSGID: 2:250/100.3 00000001\r",
                        "\x01" "CHRS: UTF-8 4\r", "Body\r", "\x01Via 2:250/100 @20240101\r"}) {
    ASSERT_EQ(CurBase().WriteText(l), kWriteOk);
  }
  ASSERT_EQ(CurBase().WriteText(std::nullopt), kWriteOk);
  auto b = jam_check::read(path);
  ASSERT_EQ(b.msgs.size(), 1u);
  const auto& s = b.msgs[1];
  EXPECT_EQ(s.one(0), "2:250/100.3");
  EXPECT_EQ(s.one(1), "1:1/2");
  EXPECT_EQ(s.one(2000), "CHRS: UTF-8 4");
  EXPECT_EQ(s.one(8), "2:250/100 @20240101");
  EXPECT_EQ(s.text, "Body\r");
  EXPECT_TRUE(s.attribute & JAM_TYPENET);
  EXPECT_EQ(s.date_written, time_to_jam(1700000000));

  open_area();
  auto lines = read_text(1);
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01INTL 1:1/2 2:250/100\n", "\x01" "FMPT 3\n",
                                             "\x01MSGID: 2:250/100.3 00000001\n", "\x01" "CHRS: UTF-8 4\n", "Body\n",
                                             "\x01Via 2:250/100 @20240101\n", ""}));
}

TEST_F(JamTest, HeaderUpdatesStayInPlaceOrMoveWhenTheyGrow) {
  const std::string path = dir_.file("base");
  jam_area(path, AREA_LOCAL);
  open_area();
  ASSERT_EQ(write_message("A", "B", "Short", {"one\r"}), 1u);
  ASSERT_EQ(write_message("C", "D", "Other", {"two\r"}), 2u);
  open_area();
  MessagePtr h = CurBase().ReadHeader(1, RD_HEADER_ONLY);
  ASSERT_TRUE(h);
  h->attrib |= ATTR_RECEIVED;
  h->times_read = 1;
  const size_t size_before = jam_check::read(path).jhr_size;
  ASSERT_EQ(CurBase().WriteHeader(*h, WR_HEADER_ONLY), kWriteOk);
  auto b = jam_check::read(path);
  EXPECT_EQ(b.jhr_size, size_before);
  EXPECT_TRUE(b.msgs[1].attribute & JAM_READ);

  h->subject = "A much longer subject than before";
  ASSERT_EQ(CurBase().WriteHeader(*h, WR_HEADER_ONLY), kWriteOk);
  b = jam_check::read(path);
  EXPECT_GT(b.msgs[1].offset, b.msgs[2].offset);
  EXPECT_EQ(b.msgs[1].one(6), "A much longer subject than before");
  EXPECT_EQ(b.msgs[1].text, "one\r");
  EXPECT_EQ(b.active, 2u);
  EXPECT_EQ(open_area(), 2u);
}

TEST_F(JamTest, AStayingLockFailsTheWriteAndChangesNothing) {
  const std::string path = dir_.file("base");
  jam_area(path, AREA_LOCAL);
  open_area();
  ASSERT_EQ(write_message("A", "B", "S", {"one\r"}), 1u);
  const std::string before = read_file(path + ".jhr") + read_file(path + ".jdx") + read_file(path + ".jdt");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open((path + ".jhr").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    fcntl(fd, F_SETLK, &fl);
    (void)!write(ready[1], "x", 1);
    sleep(5);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The user is told of the wait and gives it up at once; the failure
  // names the lock and the process that holds it.
  static int begun = 0, ended = 0;
  lock_wait_seams = {[] { ++begun; }, [] { return false; }, [] { ++ended; }};
  EXPECT_EQ(write_message("A", "B", "S", {"two\r"}), 0u);
  const WriteFailure why = CurBase().WriteError();
  lock_wait_seams = {};
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(why.locked);
  EXPECT_EQ(why.lock_holder, child);
  EXPECT_NE(AreaOpenError().find("locked"), std::string::npos) << AreaOpenError();
  EXPECT_EQ(CurBase().Delete(1), 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(read_file(path + ".jhr") + read_file(path + ".jdx") + read_file(path + ".jdt"), before);
}

TEST_F(JamTest, AFailedWriteLeavesTheBaseAsItWas) {
  const std::string path = dir_.file("base");
  jam_area(path, AREA_LOCAL);
  open_area();
  ASSERT_EQ(write_message("A", "B", "S", {"one\r"}), 1u);
  const std::string before = read_file(path + ".jhr") + read_file(path + ".jdx") + read_file(path + ".jdt");
  {
    FileSizeLimit limit(static_cast<rlim_t>(std::filesystem::file_size(path + ".jhr") + 10));
    EXPECT_EQ(write_message("A", "B", "S", {std::string(100, 'x') + "\r"}), 0u);
  }
  EXPECT_EQ(read_file(path + ".jhr") + read_file(path + ".jdx") + read_file(path + ".jdt"), before);
  EXPECT_EQ(open_area(), 1u);
}

// ---- damaged bases ----

std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string info_block(uint32_t active, uint32_t first = 1) {
  std::string b = std::string("JAM\0", 4) + le32(0) + le32(0) + le32(active) + le32(0xFFFFFFFF) + le32(first);
  b.resize(1024, '\0');
  return b;
}

std::string header(uint32_t number, const std::string& subfields, uint32_t text_off, uint32_t text_len,
                   uint32_t claimed_len) {
  std::string h = std::string("JAM\0", 4) + le16(1) + le16(0) + le32(claimed_len);
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, number, 0u, 0u, text_off, text_len, 0u, 0u}) h += le32(v);
  return h + subfields;
}

std::string subfield(uint16_t kind, const std::string& data) { return le16(kind) + le16(0) + le32(static_cast<uint32_t>(data.size())) + data; }

TEST_F(JamTest, DamagedFilesShowWhatCanBeReadAndRefuseWrites) {
  const std::string good_sub = subfield(2, "Sender") + subfield(6, "Subject");
  const std::string good = header(1, good_sub, 0, 5, static_cast<uint32_t>(good_sub.size()));
  struct Case {
    const char* name;
    std::string jhr, jdx, jdt;
    uint32_t count;
    std::string first_line;  // of message 1
    const char* damage;
  } cases[] = {
      {"subfield past header", info_block(1) + header(1, subfield(2, "Sender") + le16(6) + le16(0) + le32(99) + "x", 0, 5, 20),
       le32(0) + le32(1024), "Hello", 1, "Hello", "subfield"},
      {"text past end", info_block(1) + header(1, good_sub, 0, 50, static_cast<uint32_t>(good_sub.size())),
       le32(0) + le32(1024), "Hel", 1, "Hel", "text"},
      {"text length beyond any file", info_block(1) + header(1, good_sub, 0, 0xFFFFFFF0, static_cast<uint32_t>(good_sub.size())),
       le32(0) + le32(1024), "Hello", 1, "Hello", "text"},
      {"index past end", info_block(2) + good, le32(0) + le32(1024) + le32(0) + le32(99999), "Hello", 2, "Hello", "index"},
      {"header signature", info_block(1) + "XAM" + good.substr(3), le32(0) + le32(1024), "Hello", 1, "***", "signature"},
      {"block signature", "JUNK" + info_block(1).substr(4) + good, le32(0) + le32(1024), "Hello", 1, "Hello", "signature"},
      {"partial index", info_block(1) + good, le32(0) + le32(1024) + "abc", "Hello", 1, "Hello", "index"},
      {"truncated header", info_block(1) + good.substr(0, 40), le32(0) + le32(1024), "Hello", 1, "***", "index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(std::string("d") + std::to_string(&c - cases));
    write_file(path + ".jhr", c.jhr);
    write_file(path + ".jdx", c.jdx);
    write_file(path + ".jdt", c.jdt);
    jam_area(path, AREA_LOCAL);
    ASSERT_EQ(open_area(), c.count);
    auto lines = read_text(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, c.first_line.size()), c.first_line);
    if (c.count == 2) read_text(2);
    EXPECT_NE(AreaOpenError().find(c.damage), std::string::npos) << AreaOpenError();
    EXPECT_EQ(write_message("A", "B", "S", {"new\r"}), 0u);
    EXPECT_NE(AreaOpenError().find("nothing was written"), std::string::npos) << AreaOpenError();
    EXPECT_EQ(read_file(path + ".jhr"), c.jhr);
    EXPECT_EQ(read_file(path + ".jdx"), c.jdx);
    CurBase().AreaClose();
  }
}

// ---- counting without opening ----

// A base of `n` messages numbered from `first`, with the ones in `gone`
// deleted (`in_index`: their index entries are cleared too) and the header
// block claiming `active`; last-read records for `lastread` (user name,
// last read, highest read).
struct CountCase {
  const char* name;
  uint32_t first, n;
  std::vector<uint32_t> gone;
  bool in_index;
  int active_delta;  // added to the true number of live messages
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> lastread;
};

void write_count_base(const std::string& path, const CountCase& c) {
  std::string jhr, jdx;
  uint32_t live = 0;
  for (uint32_t i = 0; i < c.n; ++i) {
    const uint32_t number = c.first + i;
    const bool gone = std::find(c.gone.begin(), c.gone.end(), number) != c.gone.end();
    const std::string sub = subfield(2, "Sender") + subfield(6, "Subject " + std::to_string(number));
    std::string h = header(number, sub, 0, 2, static_cast<uint32_t>(sub.size()));
    if (gone) h.replace(52, 4, le32(0x80000000));
    const uint32_t offset = static_cast<uint32_t>(1024 + jhr.size());
    jdx += gone && c.in_index ? le32(0xFFFFFFFF) + le32(0xFFFFFFFF) : le32(0) + le32(offset);
    jhr += h;
    live += gone ? 0 : 1;
  }
  write_file(path + ".jhr", info_block(static_cast<uint32_t>(static_cast<int>(live) + c.active_delta), c.first) + jhr);
  write_file(path + ".jdx", jdx);
  write_file(path + ".jdt", "x\r");
  std::string jlr;
  for (const auto& [name, last, high] : c.lastread) jlr += le32(jam_crc(name)) + le32(jam_crc(name)) + le32(last) + le32(high);
  if (!c.lastread.empty()) write_file(path + ".jlr", jlr);
}

TEST_F(JamTest, ScanCountsAsOpeningDoes) {
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> many;
  for (uint32_t i = 0; i < 300; ++i) many.emplace_back("User " + std::to_string(i), 1, 1);
  many.emplace_back("Test Sysop", 7, 9);
  const CountCase cases[] = {
      {"all live", 1, 5, {}, true, 0, {{"Someone", 1, 1}, {"Test Sysop", 3, 4}}},
      {"numbered from 100", 100, 3, {}, true, 0, {{"Test Sysop", 101, 102}}},
      {"read past the end", 1, 3, {}, true, 0, {{"Test Sysop", 9, 12}}},
      {"no last-read file", 1, 4, {}, true, 0, {}},
      {"other users only", 1, 4, {}, true, 0, {{"Someone", 3, 3}}},
      {"record far into the file", 1, 10, {}, true, 0, many},
      {"deleted, index cleared", 1, 6, {2, 4}, true, 0, {{"Test Sysop", 4, 5}}},
      {"deleted, index kept", 1, 6, {3}, false, 0, {{"Test Sysop", 3, 6}}},
      {"count too high", 1, 4, {}, true, 2, {{"Test Sysop", 2, 2}}},
      {"count too low", 1, 4, {}, true, -1, {{"Test Sysop", 2, 3}}},
      {"empty", 1, 0, {}, true, 0, {{"Test Sysop", 2, 3}}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(std::string("c") + std::to_string(&c - cases));
    write_count_base(path, c);
    jam_area(path, AREA_ECHOMAIL);
    MsgArea& a = CurArea();
    a.status = 1;
    const uint32_t scanned = CurBase().AreaScan(a);
    EXPECT_EQ(a.status, 0);
    const MsgArea after_scan = a;
    EXPECT_EQ(open_area(), scanned);
    EXPECT_EQ(after_scan.count_at_open, a.count_at_open);
    EXPECT_EQ(after_scan.curr_msg, a.curr_msg);
    EXPECT_EQ(after_scan.lastread_msg, a.lastread_msg);
    EXPECT_EQ(after_scan.lowest, a.lowest);
    CurBase().AreaClose();
  }
  // A missing base, and one whose header block is not one.
  jam_area(dir_.file("none"), AREA_ECHOMAIL);
  EXPECT_EQ(CurBase().AreaScan(CurArea()), 0u);
  const std::string junk = dir_.file("junk");
  write_count_base(junk, {"junk", 1, 2, {}, true, 0, {}});
  write_file(junk + ".jhr", "JUNK" + read_file(junk + ".jhr").substr(4));
  jam_area(junk, AREA_ECHOMAIL);
  EXPECT_EQ(CurBase().AreaScan(CurArea()), open_area());
}

// Headers come right whichever way a base larger than what is read at once
// is walked.
TEST_F(JamTest, ABigBaseReadsTheSameForwardsBackwardsAndAtRandom) {
  const std::string path = dir_.file("big");
  constexpr uint32_t kCount = 3000;
  write_count_base(path, {"big", 1, kCount, {}, true, 0, {}});
  jam_area(path, AREA_ECHOMAIL);
  ASSERT_EQ(open_area(), kCount);
  auto subject_of = [](uint32_t n) {
    MessagePtr m = CurBase().ReadHeader(n, RD_HEADER_ONLY);
    return m ? m->subject.value_or("") : "<none>";
  };
  for (uint32_t n = kCount; n >= 1; --n) ASSERT_EQ(subject_of(n), "Subject " + std::to_string(n));
  for (uint32_t n = 1; n <= kCount; n += 97) ASSERT_EQ(subject_of(n), "Subject " + std::to_string(n));
  for (uint32_t n = 7; n < 60000; n += 1237) {
    const uint32_t at = n % kCount + 1;
    ASSERT_EQ(subject_of(at), "Subject " + std::to_string(at));
  }
  EXPECT_TRUE(AreaOpenError().empty()) << AreaOpenError();
}

// Reading trusts what it read a moment ago; past that moment it sees what
// another program changed meanwhile: a header changed in place, one moved
// elsewhere through the index, and a text.
TEST_F(JamTest, ChangesByAnotherProgramAreSeenAfterAMoment) {
  const std::string path = dir_.file("base");
  jam_area(path, AREA_LOCAL);
  open_area();
  ASSERT_EQ(write_message("A", "B", "First", {"one\r"}), 1u);
  ASSERT_EQ(write_message("C", "D", "Second", {"two\r"}), 2u);
  ASSERT_EQ(open_area(), 2u);
  MessagePtr m;
  ASSERT_EQ(read_text(1, &m)[0], "one\n");
  ASSERT_EQ(read_text(2, &m)[0], "two\n");

  std::string jhr = read_file(path + ".jhr");
  std::string moved = jhr.substr(jam_check::read(path).msgs[2].offset);
  moved.replace(moved.find("Second"), 6, "Latest");
  jhr.replace(jhr.find("First"), 5, "Fixed");
  std::string jdx = read_file(path + ".jdx");
  jdx.replace(12, 4, le32(static_cast<uint32_t>(jhr.size())));
  write_file(path + ".jhr", jhr + moved);
  write_file(path + ".jdx", jdx);
  std::string jdt = read_file(path + ".jdt");
  jdt.replace(jdt.find("one"), 3, "uno");
  write_file(path + ".jdt", jdt);

  usleep(300 * 1000);
  EXPECT_EQ(read_text(1, &m)[0], "uno\n");
  EXPECT_EQ(m->subject, "Fixed");
  read_text(2, &m);
  EXPECT_EQ(m->subject, "Latest");
}

TEST_F(JamTest, CrcAddressesAndDates) {
  EXPECT_EQ(jam_crc("All"), 0xC4E78E22u);
  EXPECT_EQ(jam_crc("all"), jam_check::crc("ALL"));
  auto a = jam_parse_address("2:250/200.5@fidonet");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->zone * 1000000 + a->net * 1000 + a->node, 2250200);
  EXPECT_EQ(a->point, 5);
  EXPECT_EQ(a->domain, "fidonet");
  EXPECT_TRUE(jam_parse_address("250/100"));
  for (const char* bad : {"", "2:", "2:250", "x:1/2", "2:250/100.", "2:250/100/3", "99999999999:1/1"}) {
    EXPECT_FALSE(jam_parse_address(bad)) << bad;
  }
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(time_to_jam(1700000000), 1700000000u - 5 * 3600);
  EXPECT_EQ(jam_to_time(1700000000u - 5 * 3600), 1700000000);
  setenv("TZ", "UTC0", 1);
  tzset();
}

}  // namespace
}  // namespace tumek
