/*
 * Writes messages through writemsg into test areas, compares the bytes that land on disk with the
 * expected stored form, then checks what the call left in the record. A typical test makes an
 * area, sets switches, opens it, builds a record with new_msg and reads the result through stored
 * or header16. The area and the switches are globals, so they must be set before the call.
 * Questions to the user go to scripted_answer, which replies from answers and logs in asked. Some
 * tests drive StripKludges, GetOrigin, write_error_text and StoredHeaderFields directly.
 */
#include "msgtext/writemail.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <tuple>

#include "core/date.h"
#include "core/netaddr.h"
#include "msgbase/fido.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"
#include "msgtext/test_area.h"

namespace tumek {
namespace {

using msgtext_test::AreaTest;
using msgtext_test::FidoMsg;
using msgtext_test::read_file;
using msgtext_test::texts;
using msgtext_test::write_file;
using testing_support::FileSizeLimit;
using Lines = std::vector<std::string>;

NetAddress addr(int zone, int net, int node, int point = 0, std::optional<std::string> domain = std::nullopt) {
  NetAddress a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  a.domain = std::move(domain);
  a.flags = NetAddress::fidonet;
  return a;
}

NetAddress inet(const std::string& text) {
  NetAddress a;
  a.domain = text;
  a.flags = NetAddress::internet;
  return a;
}

// Frees the old list first, links each line after the one before and takes the head from the
// first, so an empty list leaves a null text. A line given without a line feed counts as wrapped:
// the writer joins it to the next unless it is a quote.
void set_text(MessageRecord& msg, const Lines& lines) {
  clearbuffer(msg.text);
  msg.text = nullptr;
  TextLine* last = nullptr;
  for (const auto& t : lines) {
    last = InsertAfter(last, t);
    if (!msg.text) msg.text = last;
  }
}

// Answers every question with the answers given in turn (then the last),
// recording what was asked.
struct Asked {
  // Held as strings because the dialog gets its title and message only as views.
  std::string title, message;
  std::vector<std::string> buttons;
};
std::vector<Asked> asked;
std::vector<int> answers;
void (*on_ask)() = nullptr;
// The question is logged first, so its index picks the answer: with answers {0, 1} the first
// question gets 0 and later ones 1; an empty list gives 0. The result is a button's index. on_ask
// runs before the return, so a test can remove the cause of a failure before the retry.
int scripted_answer(std::string_view title, std::string_view message, const std::vector<std::string>& buttons) {
  asked.push_back({std::string(title), std::string(message), buttons});
  if (on_ask) on_ask();
  size_t i = asked.size() - 1;
  return answers.empty() ? 0 : answers[std::min(i, answers.size() - 1)];
}

class WriteMsg : public AreaTest {
 protected:
  // The log, the answers and the hook are globals that outlive a test, so they are cleared here.
  // The fixed origin makes the expected origin lines predictable.
  void SetUp() override {
    AreaTest::SetUp();
    asked.clear();
    answers.clear();
    on_ask = nullptr;
    string_vars.origin = "My Station";
  }

  // Both ends are nodes of zone 2 without points, so by default neither INTL nor point lines are
  // written. The number 1 is not kept: with MSG_NEW set the store picks the number and writemsg
  // leaves it in msgnum.
  MessagePtr new_msg(const Lines& lines) {
    auto m = std::make_unique<MessageRecord>();
    m->flags = MSG_NEW;
    m->msgnum = 1;
    m->from_name = "Ann Reader";
    m->to_name = "Bob Other";
    m->subject = "Subject";
    m->date_written = 820463696;  // 1 Jan 1996 02:34:56 UTC
    m->attrib = ATTR_LOCAL;
    m->from_addr = addr(2, 250, 100);
    m->to_addr = addr(2, 250, 200);
    set_text(*m, lines);
    return m;
  }

  // The text lies between the 190-byte header and the closing zero byte, hence 191 bytes taken
  // off. A file too short for both gives a marker, since the subtraction would wrap around.
  std::string stored(uint32_t number) {
    std::string bytes = read_file(dir_.file(std::to_string(number) + ".msg"));
    if (bytes.size() < 191) return "<short file>";
    EXPECT_EQ(bytes.back(), '\0');
    return bytes.substr(190, bytes.size() - 191);
  }
  // Fields are stored low byte first. The casts keep bytes of 80 hex and above from being
  // sign-extended.
  unsigned header16(uint32_t number, size_t offset) {
    std::string bytes = read_file(dir_.file(std::to_string(number) + ".msg"));
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
  }
  bool exists(uint32_t number) { return std::filesystem::exists(dir_.file(std::to_string(number) + ".msg")); }
};

TEST_F(WriteMsg, NetmailControlLinesInTableOrder) {
  make_area(AREA_NETMAIL);
  switch_vars.MSGIDs = 1;
  open_area();
  MessagePtr m = new_msg({"Hello\n"});
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(m->msgnum, 2u);  // 1.msg is the tosser's high-water record
  EXPECT_TRUE(std::regex_match(stored(2), std::regex("\x01MSGID: 2:250/100 [0-9a-f]{8}\r\x01PID: Tumek/UNX 4\rHello\r")))
      << stored(2);
  EXPECT_TRUE(CurArea().is(AREA_WRITTEN));

  // The zones differ and both ends are points, so all three addressing lines appear. INTL names
  // the destination first and leaves the points out; TOPT 3 and FMPT 7 carry them.
  MessagePtr intl = new_msg({"Hello\n"});
  intl->to_addr = addr(1, 1, 1, 3);
  intl->from_addr = addr(2, 250, 100, 7);
  intl->msgnum = 3;
  ASSERT_EQ(writemsg(*intl), 1);
  // The literal is split before FMPT because a hex escape takes in every hex digit after it, and F
  // is one. The same split stands before EOT, CHRS and DOMAIN.
  EXPECT_TRUE(std::regex_match(stored(3), std::regex("\x01INTL 1:1/1 2:250/100\r\x01TOPT 3\r\x01" "FMPT 7\r"
                                                     "\x01MSGID: 2:250/100.7 [0-9a-f]{8}\r\x01PID: Tumek/UNX 4\r"
                                                     "Hello\r")))
      << stored(3);
}

// Both ends are in one zone, so only TOPT is in question. The area's kind decides it, not the
// address: point 4 gets no control line in echomail and local areas.
TEST_F(WriteMsg, PointLinesOnlyInNetmailAndUucpAreas) {
  struct Case { uint32_t area; bool points; } cases[] = {
      {AREA_NETMAIL, true}, {AREA_UUCP, true}, {AREA_ECHOMAIL, false}, {AREA_LOCAL, false}};
  for (const auto& c : cases) {
    make_area(c.area);
    open_area();
    MessagePtr m = new_msg({"x\n"});
    m->to_addr = addr(2, 250, 200, 4);
    ASSERT_EQ(writemsg(*m), 1);
    EXPECT_EQ(stored(m->msgnum).find("\x01TOPT 4\r") != std::string::npos, c.points) << c.area;
  }
}

// The tear and origin lines are built for the store and are gone from the record afterwards, while
// the PID line stays in it. With UsePID on, the PID line names the program and the tear line is
// bare. The origin line shows the sender's point but not its domain.
TEST_F(WriteMsg, EchomailTrailerAndCleanMemory) {
  make_area(AREA_ECHOMAIL);
  open_area();
  MessagePtr m = new_msg({"Hello\n"});
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "Hello\r\r--- Tumek/UNX 4.00\r * Origin: My Station (2:250/100)\r");
  EXPECT_EQ(texts(*m), (Lines{"Hello\n"}));

  switch_vars.UsePID = 1;
  MessagePtr pid = new_msg({"Hello\n"});
  pid->from_addr = addr(2, 250, 100, 5, "fidonet");
  ASSERT_EQ(writemsg(*pid), 1);
  EXPECT_EQ(stored(pid->msgnum), "\x01PID: Tumek/UNX 4\rHello\r\r---\r * Origin: My Station (2:250/100.5)\r");
  EXPECT_EQ(texts(*pid), (Lines{"\x01PID: Tumek/UNX 4\n", "Hello\n"}));
}

TEST_F(WriteMsg, LongOriginTextIsCutToKeepTheLineAndAddressWhole) {
  make_area(AREA_ECHOMAIL);
  open_area();
  // These 91 characters are too many: the lead-in takes 11 and the address with its space and
  // brackets 18, which leaves 50 of 79 for the 30 o's, the space and 19 p's.
  string_vars.origin = std::string(30, 'o') + " " + std::string(60, 'p');
  MessagePtr m = new_msg({"Hello\n"});
  m->from_addr = addr(2, 250, 100, 12345);
  ASSERT_EQ(writemsg(*m), 1);
  const std::string text = stored(m->msgnum);
  const size_t at = text.find(" * Origin: ");
  ASSERT_NE(at, std::string::npos);
  const std::string line = text.substr(at, text.size() - at - 1);
  EXPECT_EQ(line.size(), 79u) << line;
  EXPECT_EQ(line.substr(line.size() - 19), "p (2:250/100.12345)");
}

TEST_F(WriteMsg, MsgidAndReplyLines) {
  make_area(AREA_LOCAL);
  open_area();
  MessagePtr reply_off = new_msg({"x\n"});
  reply_off->reply = "1:1/1 00000001";
  ASSERT_EQ(writemsg(*reply_off), 1);
  EXPECT_EQ(stored(reply_off->msgnum), "x\r");

  switch_vars.MSGIDs = 1;
  MessagePtr reply_on = new_msg({"x\n"});
  reply_on->reply = "1:1/1 00000001";
  ASSERT_EQ(writemsg(*reply_on), 1);
  EXPECT_TRUE(std::regex_match(stored(reply_on->msgnum), std::regex("\x01MSGID: 2:250/100 [0-9a-f]{8}\r\x01REPLY: 1:1/1 00000001\rx\r")));

  // A stored message keeps its values, with MSGIDs on or off.
  switch_vars.MSGIDs = 0;
  // Without MSG_NEW the store replaces the message at msgnum, here the first one written, and the
  // given msgid goes out unchanged instead of a new serial.
  MessagePtr old = new_msg({"x\n"});
  old->flags = 0;
  old->msgnum = reply_off->msgnum;
  old->msgid = "2:250/100 12345678";
  old->reply = "1:1/1 00000001";
  ASSERT_EQ(writemsg(*old), 1);
  EXPECT_EQ(stored(old->msgnum), "\x01MSGID: 2:250/100 12345678\r\x01REPLY: 1:1/1 00000001\rx\r");
}

std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

// Writes `count` messages into the current area.
bool write_messages(int count) {
  // Runs in a forked child, so a failure is reported through the return value, which becomes the
  // exit status, and not by an assertion. The record is cleared each time so that the last
  // message's msgid and lines do not carry over.
  MessageRecord m;
  for (int i = 0; i < count; ++i) {
    clearmsg(m);
    m.flags = MSG_NEW;
    m.from_name = "Ann Reader";
    m.to_name = "All";
    m.subject = "Serial";
    m.from_addr = CurArea().addr;
    m.text = InsertAfter(nullptr, "x\n");
    if (writemsg(m) != 1) return false;
  }
  return true;
}

TEST_F(WriteMsg, MsgidSerialsNeverRepeatAcrossRuns) {
  switch_vars.MSGIDs = 1;
  string_vars.home_dir = dir_.path();
  // An earlier run left its last serial ahead of the clock: this one goes on from it.
  const uint32_t ahead = sec_time() + 100000;
  // With this serial on file, one taken from the clock would fall below it. The next must be ahead
  // + 1 and must be written back, or a later run could hand it out again.
  write_file(dir_.file("tumek.msgid"), hex8(ahead) + "\n");
  std::filesystem::create_directory(dir_.file("first"));
  make_area(AREA_LOCAL, dir_.file("first"));
  open_area();
  MessagePtr m = new_msg({"x\n"});
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(m->msgid, "2:250/100 " + hex8(ahead + 1));
  EXPECT_EQ(read_file(dir_.file("tumek.msgid")), hex8(ahead + 1) + "\n");

  // Two runs at the same time, started from the same clock and serial.
  std::vector<pid_t> runs;
  // Each run has its own folder, so message numbers cannot clash. The sender address and the
  // serial file are shared, so the serial alone keeps the MSGIDs apart.
  for (const char* name : {"run1", "run2"}) {
    std::filesystem::create_directory(dir_.file(name));
    make_area(AREA_LOCAL, dir_.file(name));
    open_area();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves with _exit so that it runs neither the exit handlers nor the rest of the
    // tests, which belong to the parent.
    if (pid == 0) _exit(write_messages(30) ? 0 : 1);
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> msgids;
  for (const char* name : {"run1", "run2"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir_.file(name))) {
      const std::string bytes = read_file(e.path().string());
      const size_t at = bytes.find("\x01MSGID: ");
      // A file without a MSGID line, such as the high-water record, is passed over. Equal values
      // fall together in the set and would leave fewer than 2 x 30 = 60.
      if (at != std::string::npos) msgids.insert(bytes.substr(at, bytes.find('\r', at) - at));
    }
  }
  EXPECT_EQ(msgids.size(), 60u);
}

TEST_F(WriteMsg, SavingTwiceDoesNotDoubleAnything) {
  // Both kinds at once put the netmail control lines and the echomail trailer into one message, so
  // the second save has all of them to strip and rebuild. A fresh serial on that save would show
  // as a difference too.
  make_area(AREA_NETMAIL | AREA_ECHOMAIL);
  switch_vars.MSGIDs = 1;
  open_area();
  MessagePtr m = new_msg({"one\n", "two\n"});
  ASSERT_EQ(writemsg(*m), 1);
  const std::string first = stored(m->msgnum);
  m->flags &= ~MSG_NEW;
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), first);
  EXPECT_EQ(FidoMessageNumbers().size(), 1u);
}

TEST_F(WriteMsg, WrappedParagraphsBecomeRuns) {
  make_area(AREA_LOCAL);
  open_area();
  // A space is put in where a wrapped line has none at its end ("one two" and "three") and not
  // doubled where it has one ("four " and "five"). A quoted line ends its own line even without a
  // line feed. The last line has nothing to join but still gets its space before the return.
  MessagePtr m = new_msg({"one two", "three\n", "\n", "four ", "five\n", " > quoted", " > more\n", "last"});
  m->text->next->next->next->next->next->flags |= LINE_QUOTE;
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "one two three\r\rfour five\r > quoted\r > more\rlast \r");
}

TEST_F(WriteMsg, ReadAndSavedAgainTextStaysByteForByte) {
  make_area(AREA_LOCAL);
  // A word of 20 + 70 = 90 characters offers no place to break. If reading splits it over several
  // lines, the writer must join the pieces without adding a space.
  const std::string word90 = "https://example.com/" + std::string(70, 'a');
  std::string words;
  for (int i = 0; words.size() < 5000; ++i) words += (i % 9 == 0 ? word90 : "w" + std::to_string(i)) + " ";
  const std::string texts[] = {
      "See " + word90 + " for it.\rNext.\r",
      words + "end\r",
      std::string(5000, 'b') + "\r" + std::string(4090, 'c') + " d\r",  // across the 4,095-byte reads
      " AB> quoted " + word90 + " and " + word90 + " end\r",
  };
  for (const std::string& text : texts) {
    FidoMsg stored;
    stored.text = text;
    // Reading wraps the text and writing joins it again, so any space or return the two do not
    // agree on shows up as a changed byte.
    MessagePtr m = read_one(stored);
    ASSERT_TRUE(m);
    ASSERT_EQ(writemsg(*m), 1);  // the stored message is rewritten
    EXPECT_EQ(this->stored(1), text);
    m->flags |= MSG_NEW;         // and copied
    ASSERT_EQ(writemsg(*m), 1);
    EXPECT_EQ(this->stored(m->msgnum), text);
    std::filesystem::remove(dir_.file(std::to_string(m->msgnum) + ".msg"));
  }
}

TEST_F(WriteMsg, OnlyTheLineEndTurnsBackIntoALineFeed) {
  make_area(AREA_LOCAL);
  open_area();
  // The wrapped second line is joined to the quote after it, and the added space stands before the
  // quote's own, which gives two. The return inside the first line is text and must not become a
  // line feed when the stored form is turned back.
  MessagePtr m = new_msg({"a\rb\n", "soft", " > quoted"});
  m->text->next->next->flags |= LINE_QUOTE;
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "a\rb\rsoft  > quoted\r");
  // After the store the lines hold line feeds where the stored form ends a line.
  EXPECT_EQ(texts(*m), (Lines{"a\rb\n", "soft ", " > quoted\n"}));
}

TEST_F(WriteMsg, SotEotEnclosesTextAndKeepsTrailers) {
  make_area(AREA_LOCAL);
  switch_vars.SOTEOT = 1;
  open_area();
  MessagePtr m = new_msg({"Hi\n", "SEEN-BY: 1/1\n"});
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "\x01SOT:\rHi\rSEEN-BY: 1/1\r\x01" "EOT:\r");
  // SOT and EOT stay in the record, so the second write finds them there and has to strip them
  // before it adds its own.
  EXPECT_EQ(texts(*m), (Lines{"\x01SOT:\n", "Hi\n", "SEEN-BY: 1/1\n", "\x01" "EOT:\n"}));
  m->flags &= ~MSG_NEW;
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "\x01SOT:\rHi\rSEEN-BY: 1/1\r\x01" "EOT:\r");
}

TEST_F(WriteMsg, DomainGateAndCrashQuestion) {
  make_area(AREA_NETMAIL);
  switch_vars.gate_mode = 1;
  // The gate is listed under othernet while the messages say OtherNet, so the match has to ignore
  // case.
  domain_list = {addr(1, 1, 10, 0, "othernet")};
  ask_choice = scripted_answer;
  open_area();
  struct Case { MsgAttributes attrib; int answer; unsigned dest_node; size_t questions; } cases[] = {
      {0, 0, 10, 0},             // not crash: through the gate without asking
      {ATTR_CRASH, 0, 10, 1},    // "Domain Gate"
      {ATTR_CRASH, 1, 2, 1},     // "Dest Node"
  };
  for (const auto& c : cases) {
    asked.clear();
    answers = {c.answer};
    MessagePtr m = new_msg({"x\n"});
    m->attrib |= c.attrib;
    // Node 2 goes out when the message is sent direct and node 10 when it takes the gate 1:1/10.
    // Both have net 1, so the node tells the routes apart. The DOMAIN line is expected on either
    // route.
    m->to_addr = addr(7, 1, 2, 0, "OtherNet");
    ASSERT_EQ(writemsg(*m), 1);
    ASSERT_EQ(asked.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(asked[0].title, " Crash ");
      EXPECT_EQ(asked[0].message, "Crash message to?");
      EXPECT_EQ(asked[0].buttons, (Lines{"Domain Gate", "Dest Node"}));
    }
    EXPECT_EQ(header16(m->msgnum, 166), c.dest_node);
    // Four tokens: a sender without a domain of its own is in FidoNet's.
    EXPECT_NE(stored(m->msgnum).find("\x01" "DOMAIN OtherNet 7:1/2.0 fidonet 2:250/100.0\r"), std::string::npos)
        << stored(m->msgnum);
    EXPECT_EQ(show_address(m->to_addr), "7:1/2@OtherNet");  // the record is left unrouted
  }

  // The sender's domain, else the own address's; our reader takes the line.
  for (const auto& [own, from, expected] : {std::tuple<const char*, const char*, const char*>{"home", "mine", "mine"},
                                            {"home", nullptr, "home"}}) {
    // The own address supplies the domain when the sender has none; with neither set, as in the
    // cases above, the line says fidonet.
    alias[0].domain = own;
    MessagePtr m = new_msg({"x\n"});
    if (from) m->from_addr.domain = from;
    m->to_addr = addr(7, 1, 2, 0, "OtherNet");
    ASSERT_EQ(writemsg(*m), 1);
    EXPECT_NE(stored(m->msgnum).find(std::string("\x01" "DOMAIN OtherNet 7:1/2.0 ") + expected + " 2:250/100.0\r"),
              std::string::npos) << stored(m->msgnum);
    open_area();
    // readmsg takes a position, not a file number, and files here start at 2.msg. The last
    // position is the message just written.
    MessagePtr back = readmsg(CurArea().msg_count);
    ASSERT_TRUE(back);
    EXPECT_EQ(show_address(back->to_addr), "7:1/2@OtherNet");
    EXPECT_EQ(show_address(back->from_addr), std::string("2:250/100@") + expected);
  }
}

TEST_F(WriteMsg, InternetGatewayAndHeaderOnlyRouting) {
  make_area(AREA_UUCP);
  uucp_gate = addr(2, 250, 1);
  open_area();
  MessagePtr m = new_msg({"Hi\n"});
  // The numeric header fields cannot hold this address, so they name the gate 2:250/1 and the text
  // opens with a To: line. Both are only for the store: the record gets its single line and its
  // own address back.
  m->to_addr = inet("ann@example.org");
  ASSERT_EQ(writemsg(*m), 1);
  EXPECT_EQ(stored(m->msgnum), "To: ann@example.org\r\rHi\r");
  EXPECT_EQ(header16(m->msgnum, 166), 1u);
  EXPECT_EQ(header16(m->msgnum, 174), 250u);
  EXPECT_EQ(texts(*m), (Lines{"Hi\n"}));
  EXPECT_EQ(m->to_addr.domain, "ann@example.org");

  // Private-net point and zone gate change the header only.
  make_area(AREA_NETMAIL);
  switch_vars.private_net = 31000;
  switch_vars.gate_mode = 2;
  open_area();
  MessagePtr p = new_msg({"x\n"});
  // The header's origin becomes 31000/7, the private net and the point, and its destination 2/1,
  // the own zone and the destination's zone. INTL and FMPT keep the real addresses, 1:1/1 and
  // 2:250/100.7.
  p->from_addr = addr(2, 250, 100, 7);
  p->to_addr = addr(1, 1, 1);
  ASSERT_EQ(writemsg(*p), 1);
  // These 34 bytes are the 22 of INTL, the 8 of FMPT and the first 4 of PID, counting 01 bytes and
  // returns.
  EXPECT_EQ(stored(p->msgnum).substr(0, 34), "\x01INTL 1:1/1 2:250/100\r\x01" "FMPT 7\r\x01PID");
  EXPECT_EQ(header16(p->msgnum, 172), 31000u);  // origin net
  EXPECT_EQ(header16(p->msgnum, 168), 7u);      // origin node
  EXPECT_EQ(header16(p->msgnum, 174), 2u);      // destination net: own zone's gate
  EXPECT_EQ(header16(p->msgnum, 166), 1u);      // destination node: the zone
  EXPECT_EQ(show_4d(p->from_addr), "2:250/100.7");

  // A crash message goes direct, so neither the private net nor the zone gate is applied and both
  // nets in the header are the real ones.
  MessagePtr crash = new_msg({"x\n"});
  crash->attrib |= ATTR_CRASH;
  crash->from_addr = addr(2, 250, 100, 7);
  crash->to_addr = addr(1, 1, 1);
  ASSERT_EQ(writemsg(*crash), 1);
  EXPECT_EQ(header16(crash->msgnum, 172), 250u);
  EXPECT_EQ(header16(crash->msgnum, 174), 1u);
}

TEST_F(WriteMsg, GateModeChoosesDomainAndZoneGates) {
  make_area(AREA_NETMAIL);
  domain_list = {addr(1, 1, 10, 0, "othernet")};
  open_area();
  // 1 domains, 2 zones, 4 both; the destination 7:1/2@othernet is outside
  // the own zone 2.
  struct Case { int mode; bool domain_gated; unsigned dest_net, dest_node; } cases[] = {
      {0, false, 1, 2}, {1, true, 1, 10}, {2, false, 2, 7}, {4, true, 2, 1}};
  // In mode 4 the gates work one after the other: the domain gate turns 7:1/2 into 1:1/10, and as
  // zone 1 is still not the own zone, the zone gate turns that into 2/1. In mode 2 the zone gate
  // works alone on the real zone and gives 2/7.
  for (const auto& c : cases) {
    switch_vars.gate_mode = c.mode;
    MessagePtr m = new_msg({"x\n"});
    m->to_addr = addr(7, 1, 2, 0, "othernet");
    ASSERT_EQ(writemsg(*m), 1);
    EXPECT_EQ(stored(m->msgnum).find("\x01" "DOMAIN ") != std::string::npos, c.domain_gated) << c.mode;
    EXPECT_EQ(header16(m->msgnum, 174), c.dest_net) << c.mode;
    EXPECT_EQ(header16(m->msgnum, 166), c.dest_node) << c.mode;
  }
}

TEST_F(WriteMsg, HeaderFailureRetryThenCancel) {
  // The folder is not created, so every attempt fails and the answers decide how many are made.
  make_area(AREA_ECHOMAIL, dir_.file("missing"));
  open_area();
  ask_choice = scripted_answer;
  answers = {0, 1};  // Retry, then Cancel
  MessagePtr m = new_msg({"Hello\n"});
  EXPECT_EQ(writemsg(*m), 0);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, " Error! ");
  EXPECT_EQ(asked[0].message, "Could not write message: the folder is gone (" + dir_.file("missing") + ")");
  EXPECT_EQ(asked[0].buttons, (Lines{"Retry", "Cancel"}));
  // The area counts as written to even though nothing was stored.
  EXPECT_TRUE(CurArea().is(AREA_WRITTEN));
  EXPECT_EQ(texts(*m), (Lines{"Hello\n"}));

  // Without a dialog the store is given up, not retried for ever.
  ask_choice = nullptr;
  EXPECT_EQ(writemsg(*m), 0);
}

// on_ask is a plain function pointer, so its lambda cannot capture the limit and reaches it
// through this pointer. It is set only while that limit lives.
FileSizeLimit* active_limit = nullptr;

TEST_F(WriteMsg, FailedTextWriteLeavesNothingHalfWritten) {
  make_area(AREA_ECHOMAIL);
  open_area();
  ask_choice = scripted_answer;
  answers = {1};  // Cancel
  // The 190-byte header fits into 250 bytes, but the two lines add 202 before the trailer, so the
  // write breaks off inside the text.
  MessagePtr m = new_msg({std::string(100, 'a') + "\n", std::string(100, 'b') + "\n"});
  {
    FileSizeLimit limit(250);  // the header fits, the text does not
    EXPECT_EQ(writemsg(*m), 0);
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "Could not write message: the file size limit is reached (" + AreaLocation(CurArea()) + ")");
  // The number must be free again as well as the file gone: the retry below stores under 2.
  EXPECT_FALSE(exists(2));
  EXPECT_TRUE(FidoMessageNumbers().empty());
  EXPECT_EQ(texts(*m), (Lines{std::string(100, 'a') + "\n", std::string(100, 'b') + "\n"}));

  // Retry after the cause is gone stores the whole message once.
  asked.clear();
  answers = {0};
  FileSizeLimit limit(250);
  active_limit = &limit;
  // The limit is lifted while the question is open, so the second attempt can succeed.
  on_ask = [] { active_limit->lift(); };
  EXPECT_EQ(writemsg(*m), 1);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(stored(2).substr(0, 202), std::string(100, 'a') + "\r" + std::string(100, 'b') + "\r");
  EXPECT_EQ(FidoMessageNumbers(), (std::vector<uint32_t>{2}));
  active_limit = nullptr;
}

// The write-error box names the cause the base noted; without one it says
// what it always said.
TEST(WriteErrorText, NamesTheCause) {
  const struct {
    WriteFailure failure;
    const char* text;
  } cases[] = {
      {{ENOSPC}, "Could not write message: no space left on device (mail/chat)"},
      {{EACCES}, "Could not write message: permission denied (mail/chat)"},
      {{EPERM}, "Could not write message: permission denied (mail/chat)"},
      {{EROFS}, "Could not write message: the file system is read-only (mail/chat)"},
      {{EFBIG}, "Could not write message: the file size limit is reached (mail/chat)"},
      {{EIO}, "Could not write message: input/output error (mail/chat)"},
      {{0, true, 4242}, "Could not write message: the base is locked by another program (held by process 4242)"},
      {{0, true, 0}, "Could not write message: the base is locked by another program"},
      {{0}, "Could not write message!"},
  };
  // The members are the system error, whether a lock was the cause, and the holder's process
  // number, 0 when unknown. The path is given for a system error only, since a lock says nothing
  // about the file.
  for (const auto& c : cases) EXPECT_EQ(write_error_text(c.failure, "mail/chat"), c.text);
}

TEST_F(WriteMsg, FailedRewriteKeepsStoredMessage) {
  make_area(AREA_LOCAL);
  FidoMsg old;
  old.text = "old text\r";
  put(1, old);
  open_area();
  const std::string before = read_file(dir_.file("1.msg"));
  // This replaces message 1. Header and text come to 190 + 301 = 491 bytes, over the limit, so the
  // write fails part way; the old file must still match byte for byte, header included.
  MessagePtr m = new_msg({std::string(300, 'n') + "\n"});
  m->flags = 0;
  m->msgnum = 1;
  {
    FileSizeLimit limit(250);
    EXPECT_EQ(writemsg(*m), 0);
  }
  EXPECT_EQ(read_file(dir_.file("1.msg")), before);
}

TEST_F(WriteMsg, HudsonBaseRoundTrip) {
  if (!make_hudson_area(AREA_ECHOMAIL)) GTEST_SKIP() << "fixture missing";
  ASSERT_EQ(open_area(), 1u);
  MessagePtr real = readmsg(1);  // written by a BBS package
  ASSERT_TRUE(real);
  EXPECT_EQ(real->from_name, "Blah");
  EXPECT_EQ(texts(*real)[0], "this is a test\n");  // its PID line is hidden

  switch_vars.MSGIDs = 1;
  MessagePtr m = new_msg({"A paragraph that", "goes on.\n", "\n", " > quoted\n"});
  m->text->next->next->next->flags |= LINE_QUOTE;
  m->msgnum = 2;
  ASSERT_EQ(writemsg(*m), 1);
  // open_area returns the message count, so 2 shows that the new message was added beside the one
  // already there.
  ASSERT_EQ(open_area(), 2u);
  switch_vars.SEEN_BYs = 1;
  MessagePtr back = readmsg(2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->msgid, m->msgid);
  EXPECT_EQ(back->subject, "Subject");
  // The wrapped pair comes back as one line with a space at the join, so the base holds whole
  // paragraphs. The MSGID is read into msgid and is not among the lines.
  EXPECT_EQ(texts(*back), (Lines{"A paragraph that goes on.\n", "\n", " > quoted\n", "\n", "--- Tumek/UNX 4.00\n",
                                 " * Origin: My Station (2:250/100)\n", ""}));
}

TEST_F(WriteMsg, StripKludges) {
  make_area(AREA_LOCAL);
  // A 01 byte at the start marks a control line, which goes; inside a line it becomes @. Four
  // dashes are ordinary text, not a tear line. As the first line is removed, the head has to move,
  // and the new head must have nothing before it.
  MessagePtr m = new_msg({"\x01PID: x\n", "", "keep\x01this\n", "---- a rule\n", "--- tear\n", " * Origin: o\n",
                          "SEEN-BY: 1/1\n", "end\n", "\n", ""});
  StripKludges(*m);
  EXPECT_EQ(texts(*m), (Lines{"keep@this\n", "---- a rule\n", "end\n"}));
  EXPECT_EQ(m->text->prev, nullptr);

  switch_vars.SOTEOT = 1;
  // SOTEOT spares the tear and SEEN-BY lines but not control lines, so EOT goes all the same.
  MessagePtr sot = new_msg({"--- tear\n", "SEEN-BY: 1/1\n", "\x01" "EOT:\n"});
  StripKludges(*sot);
  EXPECT_EQ(texts(*sot), (Lines{"--- tear\n", "SEEN-BY: 1/1\n"}));

  // With every line removed the head must be null, not a pointer to a freed line.
  MessagePtr only = new_msg({"\x01MSGID: x\n", "\n"});
  StripKludges(*only);
  EXPECT_EQ(only->text, nullptr);
}

TEST_F(WriteMsg, OriginText) {
  make_area(AREA_ECHOMAIL);
  EXPECT_EQ(GetOrigin(), "My Station");
  string_vars.origin.reset();
  EXPECT_EQ(GetOrigin(), "Ann Reader");

  // Empty lines do not count, leading spaces stay, and 70 x's give pieces of 64 and 6, so three
  // results are possible. At even odds, 200 draws miss one of them with a chance of about 3 x
  // (2/3)^200, which is negligible.
  write_file(dir_.file("origin"), "\n  First origin  \n\n" + std::string(70, 'x') + "\n");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(GetOrigin());
  // A line longer than one read of 64 characters counts as two.
  EXPECT_EQ(seen, (std::set<std::string>{"  First origin", std::string(64, 'x'), std::string(6, 'x')}));

  // The area's origin file is still there; the switch passes over it, and without an Origin
  // setting the user's name comes next.
  switch_vars.skip_area_origin = 1;
  EXPECT_EQ(GetOrigin(), "Ann Reader");
}

// The record holds UTF-8; it is stored in its set with a CHRS line, the
// area's set when it has none, and in UTF-8 when its set cannot hold it.
TEST_F(WriteMsg, StoredInItsCharacterSetWithAChrsLine) {
  struct Case {
    const char* msg_set;   // "" : none yet
    const char* area_set;  // null: none
    const char* text;
    std::string want;
    const char* kept_set;
  } cases[] = {
      {"CP866", nullptr, "Нет\n", "\x01" "CHRS: CP866 2\r\x8D\xA5\xE2\r", "CP866"},
      {"", "KOI8-R", "Привет\n", "\x01" "CHRS: KOI8-R 2\r\xF0\xD2\xC9\xD7\xC5\xD4\r", "KOI8-R"},
      {"LATIN-1", nullptr, "café\n", "\x01" "CHRS: LATIN-1 2\rcaf\xE9\r", "LATIN-1"},
      {"UTF-8", nullptr, "中\n", "\x01" "CHRS: UTF-8 4\r\xE4\xB8\xAD\r", "UTF-8"},
      {"", nullptr, "caf\u00E9\n", "\x01" "CHRS: CP437 2\rcaf\x82\r", "CP437"},
      {"", nullptr, "plain\n", "plain\r", "CP437"},  // nothing to say for ASCII
      {"CP866", nullptr, "Нет café\n", "\x01" "CHRS: UTF-8 4\r\xD0\x9D\xD0\xB5\xD1\x82 caf\xC3\xA9\r", "UTF-8"},
      // Bytes that are no UTF-8 are stored as the screen showed them (their
      // CP437 characters), never raw under a line naming another set.
      {"UTF-8", nullptr, "Gr\xFC\xDF" "e\n", "\x01" "CHRS: UTF-8 4\rGr\xE2\x81\xBF\xE2\x96\x80" "e\r", "UTF-8"},
      {"", nullptr, "Caf\x82\n", "\x01" "CHRS: CP437 2\rCaf\x82\r", "CP437"},
      {"LATIN-1", nullptr, "Caf\x82\n", "\x01" "CHRS: LATIN-1 2\rCaf\xE9\r", "LATIN-1"},
  };
  make_area(AREA_LOCAL);
  uint32_t number = 1;
  for (const auto& c : cases) {
    // The set of the case before must not carry over, since a null area_set stands for an area
    // that names none.
    CurArea().charset.reset();
    if (c.area_set) CurArea().charset = c.area_set;
    open_area();
    MessagePtr m = new_msg({c.text});
    // An empty set counts as none: the message takes the area's, as with KOI8-R, or CP437 when the
    // area has none either. CP866 has no é, so "Нет café" goes out whole in UTF-8 and the record's
    // set changes with it.
    m->charset = c.msg_set;
    m->msgnum = ++number;
    ASSERT_EQ(writemsg(*m), 1);
    // In the last two cases the stray byte 82 hex is read as CP437, where it is é: it stays 82 in
    // CP437 and becomes E9 in LATIN-1.
    EXPECT_EQ(stored(m->msgnum), c.want) << c.text;
    EXPECT_EQ(m->charset, c.kept_set) << c.text;
    CurBase().AreaClose();
  }
}

TEST_F(WriteMsg, NamesAreStoredInTheSetAndCutBetweenCharacters) {
  make_area(AREA_LOCAL);
  open_area();
  MessagePtr m = new_msg({"x\n"});
  m->charset = "UTF-8";
  // The name takes 34 + 2 = 36 bytes, one more than kNameMax. A cut at 35 would leave half a
  // letter, so the whole letter goes and the 36-byte field ends in two zeros.
  m->to_name = std::string(34, 'a') + "\u0416";  // its second byte would be the 36th
  m->from_name = "Пётр";
  ASSERT_EQ(writemsg(*m), 1);
  std::string bytes = read_file(dir_.file(std::to_string(m->msgnum) + ".msg"));
  EXPECT_EQ(bytes.substr(36, 36), std::string(34, 'a') + std::string(2, '\0'));
  EXPECT_EQ(bytes.substr(0, 9), std::string("\xD0\x9F\xD1\x91\xD1\x82\xD1\x80") + '\0');
  EXPECT_EQ(m->to_name, std::string(34, 'a')) << "the record keeps what was stored";
  EXPECT_EQ(m->from_name, "Пётр");
}

// A read message's header written again: a field as read keeps its stored
// bytes, a changed one is encoded in the message's set and cut to the
// header's size; one the set cannot hold stops the write.
TEST(StoredHeaderFields, KeepUnchangedBytesEncodeChangedOnesRefuseWhatTheSetLacks) {
  MessageRecord m;
  m.charset = "CP866";
  m.from_name = "\u041F\u0451\u0442\u0440";  // as read
  m.to_name = "All";
  m.subject = "Тема " + std::string(80, 'x');  // changed
  // The sender equals its as_read value, so the stored bytes are used; their last byte has no
  // counterpart in the UTF-8 name and would be lost if that were encoded again. The subject
  // differs from "Old" and is encoded.
  const HeaderTexts as_read{m.from_name, "All", "Old"};
  const HeaderTexts bytes{std::string("\x8F\xF1\xE2\xE0\xFF"), "All", "Old"};  // 0xFF: stored as it was
  {
    StoredHeaderFields stored(m, as_read, &bytes);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(m.from_name, "\x8F\xF1\xE2\xE0\xFF");
    // The size is counted in stored bytes: in CP866 the first word and its space take 5, not the 9
    // of UTF-8, so 66 of the 80 x's fit into 71.
    EXPECT_EQ(m.subject, "\x92\xA5\xAC\xA0 " + std::string(kSubjectMax - 5, 'x'));
  }
  // The block's end destroyed the object, which put the UTF-8 fields back.
  EXPECT_EQ(m.from_name, "\u041F\u0451\u0442\u0440");
  m.subject = "Тема ©";
  {
    // CP866 has no ©. One such field stops the whole swap: even the unchanged sender is not
    // replaced by its stored bytes.
    StoredHeaderFields stored(m, as_read, &bytes);
    EXPECT_FALSE(stored.ok());
    EXPECT_EQ(stored.missing(), "©");
    EXPECT_EQ(m.subject, "Тема ©");
    EXPECT_EQ(m.from_name, "\u041F\u0451\u0442\u0440");
  }
  EXPECT_EQ(m.subject, "Тема ©");
}

}  // namespace
}  // namespace tumek
