// JAM areas end to end in a real terminal: mail a real tosser tossed into a
// JAM base, found through the tosser's own configuration next to a *.msg
// area; reading, replying, deleting, moving and the last-read record, with
// the JAM files checked by the tests' own reader, and the tosser exporting
// what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "screen_checks.h"
#include "msgbase/jam_check.h"

namespace {

namespace fs = std::filesystem;
namespace jam = tumek::jam_check;

// Subfield kinds and attribute bits of the JAM format.
constexpr uint16_t kSender = 2, kReceiver = 3, kMsgid = 4, kReplyId = 5, kSubject = 6;
constexpr uint32_t kJamLocal = 0x1, kJamRead = 0x8, kJamSent = 0x10, kJamEcho = 0x1000000;
constexpr uint32_t kDeleted = 0xFFFFFFFF;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string zfield(const std::string& b, size_t at, size_t width) {
  const std::string f = b.substr(at, width);
  return f.substr(0, f.find('\0'));
}

class JamE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "crashmail is not installed (make deps)";
    for (const char* d : {"net", "bad", "echo", "jam", "in", "out", "tmp"}) fs::create_directory(dir.file(d));
    write_tosser_settings();
    toss_fixture();
    dir.write("tumek.cfg",
              "Name \"Test User\"\nAddress 2:250/100\nOrigin Jam test\nTossLog toss.log\n"
              "EchomailJam echomail.jam\nSwitch SOTEOT off\nAreaFile Crashmail cm.prefs\n");
  }

  // The tosser's areas: a *.msg echo, the JAM echo it tosses into, and a
  // JAM echo whose base does not exist yet.
  void write_tosser_settings() {
    const std::string d = dir.path();
    dir.write("cm.prefs",
              "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
              "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + d + "/in\"\n"
              "OUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/stats\"\nMSG_HIGHWATER\nJAM_LINK\n"
              "AKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n"
              "AREA \"TEST.ECHO\" 2:250/100.0 MSG \"" + d + "/echo\"\nDESCRIPTION \"Msg echo\"\nEXPORT 2:250/1.0\n"
              "AREA \"JAM.ECHO\" 2:250/100.0 JAM \"" + d + "/jam/world\"\nDESCRIPTION \"World letters\"\n"
              "EXPORT 2:250/1.0\n"
              "AREA \"JAM.NEW\" 2:250/100.0 JAM \"" + d + "/jam/new\"\nDESCRIPTION \"New letters\"\n"
              "EXPORT 2:250/1.0\n");
  }

  // Three echomail messages from another system tossed into the JAM echo:
  // a question, an answer to it (by its REPLY line) and a note to the user.
  void toss_fixture() {
    dir.write("m1.txt", "\x01MSGID: 2:250/1 0000aaaa\nWhat is the JAM format?\nIt keeps mail in four files.\n");
    dir.write("m2.txt", "\x01MSGID: 2:250/2 0000bbbb\n\x01REPLY: 2:250/1 0000aaaa\nIt has headers with subfields.\n");
    dir.write("m3.txt", "\x01MSGID: 2:250/1 0000cccc\nA note to the user.\n");
    const std::string d = dir.path();
    const std::string write = "cd '" + d + "' && crashwrite DIR in FROMADDR 2:250/1 AREA JAM.ECHO ORIGIN 'Far away' "
                              "PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 NOMSGID ";
    ASSERT_EQ(std::system((write + "FROMNAME 'Real Tosser' TONAME All SUBJECT 'First topic' TEXT m1.txt"
                                   " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((write + "FROMNAME 'Other Person' TONAME 'Real Tosser' SUBJECT 'Re: First topic' "
                                   "TEXT m2.txt >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((write + "FROMNAME 'Real Tosser' TONAME 'Test User' SUBJECT Aside TEXT m3.txt"
                                   " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + d + "' && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1").c_str()), 0);
    const jam::Base b = world();
    ASSERT_EQ(b.active, 3u);
    ASSERT_EQ(b.msgs.size(), 3u);
    // The tosser's own linking leaves the chain empty here; the links the
    // tests see are the reader's.
    ASSERT_EQ(b.msgs.at(1).reply_first, 0u);
  }

  jam::Base world() const { return jam::read(dir.file("jam/world")); }

  std::vector<unsigned> msg_numbers() const {
    std::vector<unsigned> out;
    for (const auto& e : fs::directory_iterator(dir.file("echo"))) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(std::stoul(name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<e2e::Tmux> start() {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    return t;
  }
  // Picks the area whose name starts with `area` in the picker on screen.
  void pick(e2e::Tmux& t, const std::string& area) {
    t.type(area);
    t.keys({"Enter"});
  }
  void enter(e2e::Tmux& t, const std::string& area) {
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    pick(t, area);
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }
  // Moves the message shown to the area whose name starts with `area`.
  void move_to(e2e::Tmux& t, const std::string& area) {
    t.keys({"M-m"});
    EXPECT_TRUE(shows(t, "Move Message"));
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "Move To Area"));
    pick(t, area);
  }
  // Fills the header form with what it offers and ends it in the attribute
  // window; then waits for the editor.
  void accept_form(e2e::Tmux& t, int fields) {
    EXPECT_TRUE(shows(t, " To   :"));
    for (int i = 0; i < fields; ++i) t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "Message Attributes"));
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "  Y: 0"));
  }
  void save(e2e::Tmux& t) {
    t.keys({"M-s"});
    EXPECT_TRUE(gone(t, "  Y: 0"));
  }
  int quit(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }

  e2e::TempDir dir;
};

TEST_F(JamE2E, ReadAndReplyWithQuoteLinksTheAnsweredMessage) {
  auto t = start();
  EXPECT_TRUE(shows(*t, "Msg echo"));
  enter(*t, "World");
  ASSERT_TRUE(shows(*t, "1 of 3 |"));
  EXPECT_TRUE(shows(*t, " From : Real Tosser, 2:250/1"));
  EXPECT_TRUE(shows(*t, " To   : All"));
  EXPECT_TRUE(shows(*t, " Subj : First topic"));
  EXPECT_TRUE(shows(*t, "It keeps mail in four files."));

  // The subfields read as control lines: hidden until Alt-V.
  EXPECT_FALSE(has(t->screen(), "MSGID:"));
  EXPECT_FALSE(has(t->screen(), "PATH:"));
  t->keys({"M-v"});
  EXPECT_TRUE(shows(*t, "MSGID: 2:250/1 0000aaaa"));
  EXPECT_TRUE(shows(*t, "PATH: 250/100"));
  t->keys({"M-v"});
  EXPECT_TRUE(gone(*t, "MSGID:"));

  t->keys({"Right"});
  EXPECT_TRUE(shows(*t, "2 of 3 |"));
  EXPECT_TRUE(shows(*t, " From : Other Person, 2:250/1"));
  EXPECT_TRUE(shows(*t, " Subj : Re: First topic"));
  t->keys({"Right"});
  EXPECT_TRUE(shows(*t, "3 of 3 |"));
  EXPECT_TRUE(shows(*t, " To   : Test User"));
  EXPECT_TRUE(shows(*t, "A note to the user."));

  // A quoted reply to the first message: the answered message then points
  // at it, and the link keys walk between the two.
  t->keys({"Left", "Left"});
  ASSERT_TRUE(shows(*t, "1 of 3 |"));
  t->keys({"M-q"});
  accept_form(*t, 2);
  EXPECT_TRUE(shows(*t, " > It keeps mail in four files."));
  t->keys({"C-End"});
  t->type("Four files, yes.");
  t->keys({"Enter"});
  save(*t);
  ASSERT_TRUE(shows(*t, "1 of 4 |"));
  EXPECT_TRUE(shows(*t, "+4"));
  t->keys({"C-Right"});
  ASSERT_TRUE(shows(*t, "4 of 4 |"));
  EXPECT_TRUE(shows(*t, " To   : Real Tosser"));
  EXPECT_TRUE(shows(*t, "1+"));
  EXPECT_TRUE(shows(*t, "Four files, yes."));
  t->keys({"M-v"});
  EXPECT_TRUE(shows(*t, "REPLY: 2:250/1 0000aaaa"));
  t->keys({"M-v", "C-Left"});
  EXPECT_TRUE(shows(*t, "1 of 4 |"));
  EXPECT_EQ(quit(*t), 2);  // echomail written
  EXPECT_EQ(dir.read("toss.log"), "JAM.ECHO\n");
  EXPECT_EQ(dir.read("echomail.jam"), dir.file("jam/world") + " JAM.ECHO\n");

  const jam::Base b = world();
  EXPECT_EQ(b.active, 4u);
  ASSERT_EQ(b.msgs.size(), 4u);
  const jam::Msg& question = b.msgs.at(1);
  const jam::Msg& reply = b.msgs.at(4);
  EXPECT_EQ(question.reply_first, 4u);
  EXPECT_EQ(reply.number, 4u);
  EXPECT_EQ(reply.reply_to, 1u);
  EXPECT_EQ(reply.reply_next, 0u);
  EXPECT_EQ(reply.one(kSender), "Test User");
  EXPECT_EQ(reply.one(kReceiver), "Real Tosser");
  EXPECT_EQ(reply.one(kSubject), "First topic");
  EXPECT_EQ(reply.one(kReplyId), "2:250/1 0000aaaa");
  EXPECT_EQ(reply.reply_crc, jam::crc("2:250/1 0000aaaa"));
  EXPECT_EQ(reply.one(kMsgid).rfind("2:250/100 ", 0), 0u) << reply.one(kMsgid);
  EXPECT_EQ(reply.msgid_crc, jam::crc(reply.one(kMsgid)));
  EXPECT_EQ(reply.attribute & (kJamLocal | kJamEcho), kJamLocal | kJamEcho);
  EXPECT_EQ(reply.text, " > What is the JAM format?\r > It keeps mail in four files.\rFour files, yes.\r"
                        "\r--- Tumek/UNX 4.00\r * Origin: Jam test (2:250/100)\r");
  EXPECT_FALSE(has(reply.text, "\x01"));
  EXPECT_EQ(b.index.at(3).first, jam::crc("Real Tosser"));
  // Read by its addressee: the note to the user is marked received.
  EXPECT_TRUE(b.msgs.at(3).attribute & kJamRead);
  EXPECT_FALSE(b.msgs.at(2).attribute & kJamRead);
}

TEST_F(JamE2E, DeleteMoveToAMsgAreaAndBackAndTheLastReadRecord) {
  auto t = start();
  enter(*t, "World");
  t->keys({"Right"});
  ASSERT_TRUE(shows(*t, "2 of 3 |"));
  t->keys({"M-d"});
  ASSERT_TRUE(shows(*t, "Erase Message?"));
  t->keys({"Enter"});  // Yes
  ASSERT_TRUE(shows(*t, "2 of 2 |"));
  EXPECT_TRUE(shows(*t, "A note to the user."));

  move_to(*t, "Msg");
  ASSERT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_TRUE(shows(*t, " Subj : First topic"));
  // The *.msg copy: the names, subject, control lines and text of the JAM
  // message, filed as it was stored.
  ASSERT_EQ(msg_numbers(), (std::vector<unsigned>{2}));
  const std::string copy = dir.read("echo/2.msg");
  EXPECT_EQ(zfield(copy, 0, 36), "Real Tosser");
  EXPECT_EQ(zfield(copy, 36, 36), "Test User");
  EXPECT_EQ(zfield(copy, 72, 72), "Aside");
  const std::string stored_text = "A note to the user.\r--- CrashWrite II/Linux 1.7\r * Origin: Far away (2:250/1.0)\r";
  EXPECT_TRUE(has(copy, "\x01MSGID: 2:250/1 ")) << copy;
  EXPECT_TRUE(has(copy, "\r" + stored_text)) << copy;
  EXPECT_EQ(copy.back(), '\0');

  // And back into the JAM base as a new message.
  t->keys({"Escape"});
  enter(*t, "Msg");
  ASSERT_TRUE(shows(*t, "A note to the user."));
  move_to(*t, "World");
  ASSERT_TRUE(shows(*t, "0 of 0 |"));
  EXPECT_TRUE(msg_numbers().empty());
  t->keys({"Escape"});
  enter(*t, "World");
  t->type("2");
  EXPECT_TRUE(shows(*t, "Jump to Message"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "2 of 2 |"));
  EXPECT_TRUE(shows(*t, "A note to the user."));
  EXPECT_EQ(quit(*t), 0);  // filing writes nothing for the tosser
  EXPECT_EQ(dir.read("toss.log"), "");

  const jam::Base b = world();
  EXPECT_EQ(b.active, 2u);
  ASSERT_EQ(b.index.size(), 4u);
  EXPECT_EQ(b.index[1], std::make_pair(kDeleted, kDeleted));  // deleted
  EXPECT_EQ(b.index[2], std::make_pair(kDeleted, kDeleted));  // moved away
  ASSERT_EQ(b.msgs.size(), 2u);
  const jam::Msg& back = b.msgs.at(4);
  EXPECT_EQ(back.number, 4u);
  EXPECT_EQ(back.one(kSender), "Real Tosser");
  EXPECT_EQ(back.one(kReceiver), "Test User");
  EXPECT_EQ(back.one(kSubject), "Aside");
  EXPECT_EQ(back.text, stored_text);
  EXPECT_EQ(back.one(kMsgid).substr(0, 8), "2:250/1 ");
  EXPECT_EQ(back.attribute & (kJamLocal | kJamSent), kJamSent);
  EXPECT_EQ(b.index[3].first, jam::crc("Test User"));

  // The user's last-read record: name CRC, user id, last read and highest
  // read, in stored numbers; the next start resumes there.
  const std::string jlr = dir.read("jam/world.jlr");
  ASSERT_EQ(jlr.size(), 16u);
  EXPECT_EQ(jam::u32(jlr, 0), jam::crc("Test User"));
  EXPECT_EQ(jam::u32(jlr, 4), jam::crc("Test User"));
  EXPECT_EQ(jam::u32(jlr, 8), 4u);
  EXPECT_EQ(jam::u32(jlr, 12), 4u);
  t = start();
  enter(*t, "World");
  EXPECT_TRUE(shows(*t, "2 of 2 |"));
  EXPECT_TRUE(shows(*t, " Subj : Aside"));
  EXPECT_EQ(quit(*t), 0);
  EXPECT_EQ(dir.read("jam/world.jlr"), jlr);
}

TEST_F(JamE2E, FirstMessageCreatesTheBaseAndTheTosserExportsIt) {
  ASSERT_FALSE(fs::exists(dir.file("jam/new.jhr")));
  auto t = start();
  enter(*t, "New");
  ASSERT_TRUE(shows(*t, "0 of 0 |"));
  t->keys({"M-e"});
  EXPECT_TRUE(shows(*t, " To   :"));
  t->type("All");
  t->keys({"Enter"});
  t->type("Fresh base");
  accept_form(*t, 1);
  t->type("The first message of a new base.");
  t->keys({"Enter"});
  save(*t);
  ASSERT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_EQ(quit(*t), 2);
  EXPECT_EQ(dir.read("toss.log"), "JAM.NEW\n");
  EXPECT_EQ(dir.read("echomail.jam"), dir.file("jam/new") + " JAM.NEW\n");

  jam::Base b = jam::read(dir.file("jam/new"));
  EXPECT_TRUE(b.signature);
  EXPECT_EQ(b.active, 1u);
  EXPECT_EQ(b.first, 1u);
  ASSERT_EQ(b.msgs.size(), 1u);
  const std::string id = b.msgs.at(1).one(kMsgid);
  EXPECT_EQ(id.rfind("2:250/100 ", 0), 0u) << id;
  EXPECT_EQ(b.msgs.at(1).one(kSender), "Test User");
  EXPECT_EQ(b.msgs.at(1).one(kReceiver), "All");
  EXPECT_EQ(b.msgs.at(1).one(kSubject), "Fresh base");
  EXPECT_FALSE(b.msgs.at(1).attribute & kJamSent);

  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && crashmail SETTINGS cm.prefs SCAN >/dev/null 2>&1").c_str()), 0);
  std::string packets;
  for (const auto& e : fs::recursive_directory_iterator(dir.file("out"))) {
    if (e.is_regular_file()) packets += e2e::slurp(e.path().string());
  }
  EXPECT_TRUE(has(packets, "AREA:JAM.NEW\r\x01MSGID: " + id + "\r"));
  EXPECT_TRUE(has(packets, "\rThe first message of a new base.\r\r--- Tumek/UNX 4.00\r"
                           " * Origin: Jam test (2:250/100)\r"));
  b = jam::read(dir.file("jam/new"));
  EXPECT_TRUE(b.msgs.at(1).attribute & kJamSent);  // the tosser took it
}

}  // namespace
