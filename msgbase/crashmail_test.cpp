// Messages tossed by a real tosser (Debian's crashmail) read back through the
// Fido base.
#include <cstdlib>
#include <fstream>

#include "core/normalc.h"
#include "msgbase/fido.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

using namespace testing_support;

// Before each test, one netmail and one echomail message are packed by crashwrite, tossed into
// *.msg directories by crashmail and followed by a scan. The tests then read the results through
// the message base or add a message for the tosser to export.
class TossedMailTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    // GTEST_SKIP leaves SetUp at once and the test body is not run, so a machine without the
    // tosser reports a skip and no failure.
    if (!have_tosser()) GTEST_SKIP() << "crashmail is not installed";
    stripSoft = 1;
    rot13 = 0;
    // `pkt` takes the packets crashwrite makes and is handed over as TOSSDIR; the other
    // directories are named in the settings below.
    for (const char* d : {"in", "out", "tmp", "pkt", "net", "echo", "bad"}) {
      std::filesystem::create_directory(dir_.file(d));
    }
    const std::string& root = dir_.path();
    std::ofstream prefs(dir_.file("cm.prefs"));
    // NODE and EXPORT make 2:250/200 the link that receives TEST.ECHO, which the export test
    // relies on.
    prefs << "SYSOP \"Test Sysop\"\nLOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 1\n"
          << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE IGNORE\n"
          << "INBOUND \"" << root << "/in\"\nOUTBOUND \"" << root << "/out\"\n"
          << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
          << "PACKETDIR \"" << root << "/out\"\nSTATSFILE \"" << root << "/stats\"\n"
          << "MSG_HIGHWATER\nAKA 2:250/100.0\nDOMAIN \"fidonet\"\nNODE 2:250/200.0 \"\" \"\"\n"
          << "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" << root << "/net\"\n"
          << "AREA \"BAD\" 2:250/100.0 MSG \"" << root << "/bad\"\n"
          << "AREA \"TEST.ECHO\" 2:250/100.0 MSG \"" << root << "/echo\"\nEXPORT 2:250/200\n";
    // The stream buffers its output, so it must be closed before the tosser reads the settings.
    prefs.close();
    write_file(dir_.file("text.txt"), "Hello there\nSecond line \xc3\xa4\n");
    // The messages get their dates from the external programs, so the tests can only check them
    // against clock readings taken before and after the runs.
    before_ = time(nullptr);
    run_quietly("crashwrite DIR " + root + "/pkt FROMNAME \"Alice Sender\" FROMADDR 2:250/200 TONAME \"Bob Receiver\" "
        "TOADDR 2:250/100 SUBJECT \"Netmail subject\" TEXT " + root + "/text.txt");
    run_quietly("crashwrite DIR " + root + "/pkt FROMNAME \"Carol Echo\" FROMADDR 2:250/200 TONAME All "
        "SUBJECT \"Echo subject\" AREA TEST.ECHO ORIGIN \"Test origin\" TEXT " + root + "/text.txt");
    run_quietly("crashmail SETTINGS " + root + "/cm.prefs TOSSDIR " + root + "/pkt NOSECURITY");
    run_quietly("crashmail SETTINGS " + root + "/cm.prefs SCAN");  // leaves 1.msg as high-water mark
    after_ = time(nullptr);
  }

  // The tossed message (stored as 2.msg, after the high-water 1.msg) with its lines.
  MessagePtr read_tossed(std::vector<std::string>& lines) {
    EXPECT_EQ(open_area(), 2u);
    EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{1, 2}));
    // Reading with text keeps the message file open for the lines that follow. If it fails,
    // `lines` stays empty and the caller's ASSERT_TRUE(m) reports it.
    MessagePtr m = CurBase().ReadHeader(2, RD_WITH_TEXT);
    if (m) lines = read_all_lines(2);
    CurBase().MsgClose();
    return m;
  }

  time_t before_ = 0, after_ = 0;
};

TEST_F(TossedMailTest, Netmail) {
  make_area(BASE_FIDO, dir_.file("net"), AREA_NETMAIL);
  std::vector<std::string> lines;
  MessagePtr m = read_tossed(lines);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->from_name, "Alice Sender");
  EXPECT_EQ(m->to_name, "Bob Receiver");
  EXPECT_EQ(m->subject, "Netmail subject");
  EXPECT_GE(m->date_written, before_ - 1);
  EXPECT_LE(m->date_written, after_);
  EXPECT_TRUE(m->attrib & ATTR_SENT);
  EXPECT_FALSE(m->attrib & ATTR_LOCAL);
  EXPECT_EQ(m->to_addr.net, 250);
  EXPECT_EQ(m->to_addr.node, 100);
  EXPECT_EQ(m->from_addr.net, 250);
  EXPECT_EQ(m->from_addr.node, 200);
  EXPECT_EQ(m->reply_to, 0u);
  // Two control lines, two text lines and an empty last one: after the final line feed the reader
  // hands out the empty rest before it reports the end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "\x01INTL 2:250/100 2:250/200\n");
  // Finding the text at position 0 is a prefix test; what follows the address is not checked.
  EXPECT_EQ(lines[1].rfind("\x01MSGID: 2:250/200", 0), 0u);
  EXPECT_EQ(lines[2], "Hello there\n");
  EXPECT_EQ(lines[3], "Second line \xc3\xa4\n");
  EXPECT_EQ(lines[4], "");
}

TEST_F(TossedMailTest, EchomailAndHighWaterMark) {
  make_area(BASE_FIDO, dir_.file("echo"), AREA_ECHOMAIL);
  std::vector<std::string> lines;
  MessagePtr m = read_tossed(lines);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->from_name, "Carol Echo");
  EXPECT_EQ(m->to_name, "All");
  EXPECT_EQ(m->subject, "Echo subject");
  EXPECT_TRUE(m->attrib & ATTR_SENT);
  // The reader takes these from unsigned words, so none is negative and a sum of 0 means that all
  // four are 0.
  EXPECT_EQ(m->to_addr.net + m->to_addr.node + m->from_addr.net + m->from_addr.node, 0);
  // Must come before the lines are counted from the end, since size() - 3 would wrap round on a
  // shorter list.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "Hello there\n");
  EXPECT_EQ(lines[lines.size() - 3], " * Origin: Test origin (2:250/200.0)\n");
  EXPECT_EQ(lines[lines.size() - 2], "\x01PATH: 250/100\n");
  EXPECT_EQ(lines.back(), "");

  MessagePtr mark = CurBase().ReadHeader(1, RD_HEADER_ONLY);  // an ordinary message to us
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->msgnum, 1u);
  EXPECT_EQ(mark->subject, "HighWater mark");
}

TEST_F(TossedMailTest, TosserExportsWhatWeWrite) {
  make_area(BASE_FIDO, dir_.file("echo"), AREA_ECHOMAIL);
  // Opening lists the stored numbers 1 and 2, and the number for a new message is worked out from
  // that list.
  open_area();
  MessageRecord m;
  clearmsg(m);
  // MSG_NEW makes WriteHeader create a message; without it, number 3 would be taken for a stored
  // message to rewrite.
  m.flags = MSG_NEW;
  m.msgnum = 3;
  m.from_name = "Our User";
  m.to_name = "All";
  m.subject = "Written here";
  m.date_written = time(nullptr);
  // Until the text is ended the message lives in a temporary file, which a tosser does not take
  // for a message.
  ASSERT_EQ(CurBase().WriteHeader(m, WR_WITH_TEXT), kWriteOk);
  for (const char* line : {"\x01MSGID: 2:250/100 12345678\r", "Hello from us\r", "\r", "--- Test\r",
                           " * Origin: Here (2:250/100)\r"}) {
    ASSERT_EQ(CurBase().WriteText(line), kWriteOk);
  }
  // nullopt ends the text, and only then does the file become 3.msg. `m` must live until here,
  // because its final number is written back into it.
  ASSERT_EQ(CurBase().WriteText(std::nullopt), kWriteOk);
  CurBase().MsgClose();
  ASSERT_EQ(m.msgnum, 3u);

  // Only messages numbered above the mark in 1.msg are exported, so this scan depends on the new
  // message having been placed above it.
  run_quietly("crashmail SETTINGS " + dir_.path() + "/cm.prefs SCAN");
  open_area();
  MessagePtr scanned = CurBase().ReadHeader(3, RD_HEADER_ONLY);
  ASSERT_TRUE(scanned);
  EXPECT_TRUE(scanned->attrib & ATTR_SENT);  // the tosser took it and marked it sent
  EXPECT_EQ(scanned->subject, "Written here");
  // The exported packet is binary, so -a makes grep search it as text; -q reports a hit only
  // through the exit status.
  run_quietly("grep -rqa 'Hello from us' " + dir_.path() + "/out");
}

}  // namespace
}  // namespace tumek
