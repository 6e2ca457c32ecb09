// Messages that a real tosser (Debian's crashmail) tossed, read with
// readmsg; and messages stored by writemsg, exported by the tosser's scan
// and tossed on another system, read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/netaddr.h"
#include "msgbase/fido.h"
#include "msgtext/readmail.h"
#include "msgtext/test_area.h"
#include "msgtext/writemail.h"

namespace tumek {
namespace {

using msgtext_test::AreaTest;
using msgtext_test::texts;
using msgtext_test::write_file;
using testing_support::have_tosser;
using testing_support::run_quietly;
using Lines = std::vector<std::string>;

// A tosser's settings for one system under `root`, with its own address,
// one link and the netmail and TEST.ECHO areas.
void write_prefs(const std::string& root, const std::string& aka, const std::string& link,
                 const std::string& extra_export) {
  for (const char* d : {"in", "out", "tmp", "net", "echo", "bad"}) std::filesystem::create_directories(root + "/" + d);
  std::ofstream p(root + "/cm.prefs");
  p << "SYSOP \"Test Sysop\"\nLOGFILE \"" << root << "/cm.log\"\nLOGLEVEL 1\n"
    << "DUPEFILE \"" << root << "/dupes\" 200\nDUPEMODE IGNORE\n"
    << "INBOUND \"" << root << "/in\"\nOUTBOUND \"" << root << "/out\"\n"
    << "TEMPDIR \"" << root << "/tmp\"\nCREATEPKTDIR \"" << root << "/tmp\"\n"
    << "PACKETDIR \"" << root << "/out\"\nSTATSFILE \"" << root << "/stats\"\n"
    << "MSG_HIGHWATER\nIMPORTSEENBY\nAKA " << aka << ".0\nDOMAIN \"fidonet\"\nAKA " << aka << ".5\nDOMAIN \"fidonet\"\n"
    << "NODE " << link << ".0 \"\" \"\"\n"
    << (extra_export.empty() ? "" : "NODE " + extra_export + ".0 \"\" \"\"\n") << "ROUTE \"*:*/*.*\" \"" << link << ".0\" " << aka << ".0\n"
    << "NETMAIL \"NETMAIL\" " << aka << ".0 MSG \"" << root << "/net\"\n"
    << "AREA \"BAD\" " << aka << ".0 MSG \"" << root << "/bad\"\n"
    << "AREA \"TEST.ECHO\" " << aka << ".0 MSG \"" << root << "/echo\"\nEXPORT " << link << " " << extra_export
    << "\n";
}

class Tosser : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    if (!have_tosser()) GTEST_SKIP() << "crashmail is not installed";
    root_ = dir_.path() + "/a";
    write_prefs(root_, "2:250/100", "2:250/200", "2:250/300");
  }
  void toss(const std::string& root, const std::string& dir) {
    run_quietly("crashmail SETTINGS " + root + "/cm.prefs TOSSDIR " + dir + " NOSECURITY");
  }
  void scan(const std::string& root) { run_quietly("crashmail SETTINGS " + root + "/cm.prefs SCAN"); }

  // Makes `m` a new message from the user, numbered after the last one of
  // the area.
  static void start_message_from_us(MessageRecord& m, const std::string& to, const std::string& subject) {
    clearmsg(m);
    m.flags = MSG_NEW;
    m.msgnum = CurBase().MsgnToUid(CurArea().msg_count) + 1;
    m.from_name = "Ann Reader";
    m.to_name = to;
    m.subject = subject;
    m.date_written = time(nullptr);
    m.from_addr = own_address();
  }

  std::string root_;
};

TEST_F(Tosser, ReadsTossedMail) {
  const std::string pkt = dir_.path() + "/pkt";
  std::filesystem::create_directory(pkt);
  write_file(dir_.path() + "/text.txt", "Hello there\n\tTabbed line\nUmlaut \xc3\xa4\n");
  const time_t before = time(nullptr);
  run_quietly("crashwrite DIR " + pkt + " FROMNAME \"Alice Sender\" FROMADDR 1:1/1.2 TONAME \"Bob Receiver\" "
      "TOADDR 2:250/100.5 SUBJECT \"Netmail subject\" TEXT " + dir_.path() + "/text.txt");
  run_quietly("crashwrite DIR " + pkt + " FROMNAME \"Carol Echo\" FROMADDR 2:250/200 TONAME All "
      "SUBJECT \"Echo subject\" AREA TEST.ECHO ORIGIN \"Test origin\" TEXT " + dir_.path() + "/text.txt");
  toss(root_, pkt);
  scan(root_);  // leaves 1.msg as the high-water record
  const time_t after = time(nullptr);

  make_area(AREA_NETMAIL, root_ + "/net");
  CurArea().charset = "UTF-8";  // the text names no set: the area's counts
  ASSERT_GE(open_area(), 1u);
  MessagePtr net = readmsg(CurArea().msg_count);
  ASSERT_TRUE(net);
  EXPECT_EQ(net->from_name, "Alice Sender");
  EXPECT_EQ(net->to_name, "Bob Receiver");
  EXPECT_EQ(net->subject, "Netmail subject");
  EXPECT_GE(net->date_written, before - 2);
  EXPECT_LE(net->date_written, after);
  EXPECT_FALSE(net->attrib & ATTR_LOCAL);
  EXPECT_EQ(net->date_arrived, 0);  // the arrival stamp's bytes hold the tosser's points 5 and 2
  EXPECT_EQ(show_4d(net->to_addr), "2:250/100.5");    // INTL and TOPT
  EXPECT_EQ(show_4d(net->from_addr), "1:1/1.2");      // INTL and FMPT
  ASSERT_TRUE(net->msgid);
  EXPECT_EQ(net->msgid->rfind("1:1/1.2", 0), 0u) << *net->msgid;
  EXPECT_EQ(texts(*net), (Lines{"Hello there\n", "\tTabbed line\n", "Umlaut \xc3\xa4\n", ""}));
  EXPECT_FALSE(net->attrib & ATTR_RECEIVED);

  make_area(AREA_ECHOMAIL, root_ + "/echo");
  CurArea().charset = "UTF-8";
  ASSERT_EQ(open_area(), 2u);
  MessagePtr echo = readmsg(2);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->from_name, "Carol Echo");
  EXPECT_EQ(echo->subject, "Echo subject");
  EXPECT_EQ(show_4d(echo->from_addr), "2:250/200");  // from the origin line
  ASSERT_TRUE(echo->msgid);
  EXPECT_EQ(echo->msgid->rfind("2:250/200", 0), 0u);
  // Tear, origin, SEEN-BY and PATH lines are hidden.
  EXPECT_EQ(texts(*echo), (Lines{"Hello there\n", "\tTabbed line\n", "Umlaut \xc3\xa4\n", ""}));

  switch_vars.SEEN_BYs = 1;
  MessagePtr shown = readmsg(2);
  Lines t = texts(*shown);
  ASSERT_GE(t.size(), 7u);
  EXPECT_EQ(t[4], " * Origin: Test origin (2:250/200.0)\n");
  EXPECT_EQ(t[5].rfind("SEEN-BY: 250/100 200 300", 0), 0u) << t[5];
}

TEST_F(Tosser, WhatWeWriteTravels) {
  // Our system stores a message in each empty area (the writer leaves 1.msg
  // to the tosser's high-water record); its scan exports them.
  switch_vars.MSGIDs = 1;
  string_vars.origin = "Our Station";

  make_area(AREA_ECHOMAIL, root_ + "/echo");
  open_area();
  MessageRecord echo;
  // Names and subject of more than the fields' width less their zero are
  // stored as the tosser keeps them.
  start_message_from_us(echo, "All Readers Of This Echo Everywhere Now", "From us " + std::string(70, 's'));
  echo.text = InsertAfter(nullptr, "First paragraph that is");
  InsertAfter(InsertAfter(echo.text, "wrapped.\n"), "Second.\n");
  ASSERT_EQ(writemsg(echo), 1);
  EXPECT_EQ(echo.to_name->size(), 35u);
  EXPECT_EQ(echo.subject->size(), 71u);
  const std::string echo_msgid = echo.msgid.value_or("");

  make_area(AREA_NETMAIL, root_ + "/net");
  open_area();
  MessageRecord net;
  start_message_from_us(net, "Carol Echo", "Private");
  net.to_addr = own_address();
  net.to_addr.node = 200;
  net.text = InsertAfter(nullptr, "Netmail text.\n");
  ASSERT_EQ(writemsg(net), 1);
  const std::string net_msgid = net.msgid.value_or("");

  scan(root_);
  make_area(AREA_ECHOMAIL, root_ + "/echo");
  open_area();
  MessagePtr exported = CurBase().ReadHeader(2, RD_HEADER_ONLY);  // behind the high-water 1.msg
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->subject, echo.subject);
  EXPECT_TRUE(exported->attrib & ATTR_SENT);

  // The other system tosses the packet.
  const std::string b = dir_.path() + "/b";
  write_prefs(b, "2:250/200", "2:250/100", "");
  int packets = 0;
  // Outbound mail for 2:250/200 (net and node in hex): netmail waits in
  // 00fa00c8.out, echomail in packets that 00fa00c8.flo lists.
  std::vector<std::string> outbound = {root_ + "/out/00fa00c8.out"};
  std::ifstream flow(root_ + "/out/00fa00c8.flo");
  for (std::string line; std::getline(flow, line);) {
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    outbound.push_back(line);
  }
  for (const std::string& f : outbound) {
    if (std::filesystem::exists(f)) {
      std::filesystem::copy_file(f, b + "/in/0000000" + std::to_string(packets++) + ".pkt");
    }
  }
  ASSERT_GT(packets, 0);
  toss(b, b + "/in");

  switch_vars.ShowNotes = 1;  // every line as it arrived
  make_area(AREA_ECHOMAIL, b + "/echo");
  ASSERT_GE(open_area(), 1u);
  MessagePtr e = readmsg(CurArea().msg_count);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->subject, echo.subject);
  EXPECT_EQ(e->to_name, echo.to_name);
  EXPECT_EQ(e->msgid, echo_msgid);
  Lines et = texts(*e);
  ASSERT_GE(et.size(), 7u);
  EXPECT_EQ(et[0], "\x01MSGID: " + echo_msgid + "\n");
  EXPECT_EQ(et[1], "First paragraph that is wrapped.\n");
  EXPECT_EQ(et[2], "Second.\n");
  EXPECT_EQ(et[3], "\n");
  EXPECT_EQ(et[4], "--- Tumek/UNX 4.00\n");
  EXPECT_EQ(et[5], " * Origin: Our Station (2:250/100)\n");
  EXPECT_EQ(show_4d(e->from_addr), "2:250/100");

  make_area(AREA_NETMAIL, b + "/net");
  ASSERT_GE(open_area(), 1u);
  MessagePtr n = readmsg(CurArea().msg_count);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->to_name, "Carol Echo");
  EXPECT_EQ(n->msgid, net_msgid);
  Lines nt = texts(*n);
  EXPECT_NE(std::find(nt.begin(), nt.end(), "\x01PID: Tumek/UNX 4\n"), nt.end());
  EXPECT_NE(std::find(nt.begin(), nt.end(), "Netmail text.\n"), nt.end());
}

TEST_F(Tosser, MessageWrittenAfterDeletingTheNewestIsStillSent) {
  make_area(AREA_ECHOMAIL, root_ + "/echo");
  open_area();
  MessageRecord first;
  start_message_from_us(first, "All", "First");
  first.text = InsertAfter(nullptr, "First text.\n");
  ASSERT_EQ(writemsg(first), 1);
  scan(root_);  // exports it; 1.msg now marks its number
  ASSERT_EQ(CurBase().Delete(first.msgnum), 1);
  open_area();

  MessageRecord second;
  start_message_from_us(second, "All", "Second");  // asks for the number just freed
  second.text = InsertAfter(nullptr, "Second text.\n");
  ASSERT_EQ(writemsg(second), 1);
  EXPECT_GT(second.msgnum, first.msgnum);
  scan(root_);
  open_area();
  MessagePtr sent = CurBase().ReadHeader(CurArea().msg_count, RD_HEADER_ONLY);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->subject, "Second");
  EXPECT_TRUE(sent->attrib & ATTR_SENT);
  run_quietly("grep -rqa 'Second text' " + root_ + "/out");
}

}  // namespace
}  // namespace tumek
