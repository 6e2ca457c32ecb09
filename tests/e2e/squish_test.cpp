// Squish areas end to end in a real terminal: a base a real tosser wrote,
// found through a fidoconfig configuration; reading, a quoted reply, the
// reply links and the last-read file, with the base checked by the tests'
// own Squish reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "msgbase/squish_check.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;
namespace sq = tumek::squish_check;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test works on its own copy of the fixture base, since a reply is added to it and a
// last-read file is written beside it. SetUp builds the files, start brings up the area list,
// enter opens an area and quit ends the program, in that order.
class SquishE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string fixture = std::string(TUMEK_FIXTURES_DIR) + "/hpt-tossed/tossed/squish.echo";
    fs::create_directory(dir.file("sq"));
    for (const char* ext : {".sqd", ".sqi"}) {
      fs::copy_file(fixture + ext, dir.file(std::string("sq/squish.echo") + ext));
      // The copy can take over read-only permissions from the fixture, and the reply could then
      // not be stored.
      fs::permissions(dir.file(std::string("sq/squish.echo") + ext), fs::perms::owner_write, fs::perm_options::add);
    }
    // The area's path is given through the variable BASE, so the base is found just when [BASE] is
    // replaced. The address 2:5020/9999, which the reply must carry, also comes from here, as
    // tumek.cfg has no Address line.
    dir.write("fc", "# the tosser's areas\nAddress 2:5020/9999\nset BASE=" + dir.path() +
                        "/sq\nEchoArea SQUISH.ECHO [BASE]/squish.echo -b Squish -d \"Squish test area\"\n");
    dir.write("tumek.cfg", "Name \"Oracle Sysop\"\nOrigin Squish test\nTossLog toss.log\nSwitch SOTEOT off\n"
                           "AreaFile Fidoconfig fc\n");
  }

  std::unique_ptr<e2e::Tmux> start() {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    return t;
  }
  void enter(e2e::Tmux& t, const std::string& area) {
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.type(area);
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }
  // Hands the exit status to the caller, because it depends on what was written: 2 after echomail.
  int quit(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }

  e2e::TempDir dir;
};

TEST_F(SquishE2E, ReadAndReplyWithQuoteLinksBothWays) {
  auto t = start();
  enter(*t, "Squish");
  ASSERT_TRUE(shows(*t, "1 of 23 |"));
  EXPECT_TRUE(shows(*t, " From : Alice Anderson, 2:5020/100"));
  EXPECT_TRUE(shows(*t, " Subj : Welcome to SQUISH.ECHO"));
  EXPECT_TRUE(shows(*t, "this is the first message of the Squish test area."));
  EXPECT_FALSE(has(t->screen(), "MSGID:"));
  t->keys({"M-v"});
  EXPECT_TRUE(shows(*t, "MSGID: 2:5020/100 65e1a001"));
  t->keys({"M-v"});
  EXPECT_TRUE(gone(*t, "MSGID:"));
  t->keys({"Right"});
  EXPECT_TRUE(shows(*t, "2 of 23 |"));
  EXPECT_TRUE(shows(*t, " From : Bob Brown, 2:5020/200"));
  t->keys({"Left"});
  ASSERT_TRUE(shows(*t, "1 of 23 |"));

  t->keys({"M-q"});
  EXPECT_TRUE(shows(*t, " To   :"));
  // The two Enters accept the prefilled recipient and subject; the stored reply is checked for
  // both below.
  t->keys({"Enter", "Enter"});
  EXPECT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "  Y: 0"));
  // Moves below the quoted text, so that the typed line follows the quote.
  t->keys({"C-End"});
  t->type("Glad to be here.");
  t->keys({"Enter"});
  t->keys({"M-s"});
  EXPECT_TRUE(gone(*t, "  Y: 0"));
  ASSERT_TRUE(shows(*t, "1 of 24 |"));
  // The reader stayed on message 1. Jumping to 24 shows the reply and also makes it the last
  // message read, which the check of the last-read file needs.
  t->type("24");
  EXPECT_TRUE(shows(*t, "Jump to Message"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "24 of 24 |"));
  EXPECT_TRUE(shows(*t, " To   : Alice Anderson"));
  EXPECT_TRUE(shows(*t, "Glad to be here."));
  EXPECT_EQ(quit(*t), 2);  // echomail written
  EXPECT_EQ(dir.read("toss.log"), "SQUISH.ECHO\n");

  // Read after the program has ended, when its writes are complete.
  const sq::Base b = sq::read(dir.file("sq/squish.echo"));
  EXPECT_TRUE(b.chain_ok);
  EXPECT_TRUE(b.tiled);
  EXPECT_EQ(b.num_msg, 24u);
  // The next UMSGID to give out: the reply took 24.
  EXPECT_EQ(b.uid, 25u);
  // Stops here on a chain of another length, because chain[23] is indexed below.
  ASSERT_EQ(b.chain.size(), 24u);
  const sq::Msg& reply = b.chain[23];
  EXPECT_EQ(b.index_uids[23], 24u);
  EXPECT_EQ(reply.umsgid, 24u);
  EXPECT_EQ(reply.attr & 0x00020108u, 0x00020100u);  // Local, UMSGID valid, Sent clear
  EXPECT_EQ(reply.from, "Oracle Sysop");
  EXPECT_EQ(reply.to, "Alice Anderson");
  EXPECT_EQ(reply.subject, "Welcome to SQUISH.ECHO");
  EXPECT_EQ(reply.orig[0], 2);
  EXPECT_EQ(reply.orig[1], 5020);
  EXPECT_EQ(reply.orig[2], 9999);
  EXPECT_EQ(reply.reply_to, 1u);
  EXPECT_TRUE(has(reply.control, "\x01" "MSGID: 2:5020/9999 ")) << reply.control;
  EXPECT_TRUE(has(reply.control, "\x01REPLY: 2:5020/100 65e1a001")) << reply.control;
  // Control lines belong in the control field; one left in the text would show as a 0x01 byte.
  EXPECT_FALSE(has(reply.text, "\x01"));
  EXPECT_TRUE(has(reply.text, "Glad to be here.\r")) << reply.text;
  EXPECT_TRUE(has(reply.text, "\r--- Tumek/UNX 4.00\r * Origin: Squish test (2:5020/9999)\r")) << reply.text;
  EXPECT_EQ(b.index_hashes[23], sq::hash("Alice Anderson"));
  // The answered message lists the answer after the tosser's links.
  EXPECT_EQ(b.chain[0].replies[0], 2u);
  EXPECT_EQ(b.chain[0].replies[1], 12u);
  EXPECT_EQ(b.chain[0].replies[2], 24u);
  // The last-read file holds the UMSGID of the last message read.
  const std::string sql = dir.read("sq/squish.echo.sql");
  ASSERT_EQ(sql.size(), 4u);
  EXPECT_EQ(sq::u32(sql, 0), 24u);
}

}  // namespace
