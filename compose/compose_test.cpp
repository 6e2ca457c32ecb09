// Composing replies, follow-ups, new messages and changes in Fido areas,
// with the header form typed on a fake terminal and a test editor.
#include "compose/compose.h"

#include <gtest/gtest.h>

#include "compose/compose_test_support.h"
#include "compose/save.h"
#include "msgtext/readmail.h"

namespace tumek {
namespace {

using compose_test::ComposeTest;
using compose_test::fido_message;
using compose_test::kEcho1;
using compose_test::kEcho2;
using compose_test::kLocal;
using compose_test::kNetmail;
using compose_test::Stored;
namespace fs = std::filesystem;

// Both test editors add to this count, and SetUp clears it, so a count of 0 after a command shows
// that the editing step was never reached.
int editor_calls = 0;
int editor_chop = -1;

// Adds a line of the user's own and saves.
int answering_editor(MessageRecord& msg, int chop) {
  ++editor_calls;
  editor_chop = chop;
  // The walk ends at the last line, or at null when the record has no text. In that case the
  // inserted line has nothing before it and must become the head, or the answer would be lost.
  TextLine* last = msg.text;
  while (last != nullptr && last->next != nullptr) last = last->next;
  last = InsertAfter(last, "My answer\n");
  if (msg.text == nullptr) msg.text = last;
  // reply_msg and change_msg save only on a result of exactly 1, so aborting_editor's -1 makes
  // them drop the record.
  return 1;
}

int aborting_editor(MessageRecord&, int) {
  ++editor_calls;
  return -1;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// compose_editor is a global pointer shared by the whole test program. SetUp points it at the
// answering editor, and TearDown puts run_editor back so that later fixtures don't inherit a test
// editor.
class Compose : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    editor_calls = 0;
    editor_chop = -1;
    compose_editor = answering_editor;
  }
  void TearDown() override {
    compose_editor = run_editor;
    ComposeTest::TearDown();
  }
};

// The two identifiers differ on purpose: a plain reply must carry 12345678, the message's own
// MSGID, while a follow-up must carry 0000aaaa, the REPLY it already had.
const std::string kFromJoe =
    "\x01MSGID: 2:201/330 12345678\r\x01REPLY: 2:201/330 0000aaaa\rHello Ann.\r";

// Positions and file numbers differ here: the single file 2.msg is message 1 of the area. The
// reply takes number 2 + 1 = 3, its header names the answered message by file number 2, and the
// reader returns to position 1.
TEST_F(Compose, QuotedReplyIsStoredAndLinkedFromTheAnsweredMessage) {
  put(kEcho1, 2, fido_message("Joe Sender", "Ann Reader", "Question", kFromJoe));
  read(kEcho1, 1);
  Type("\r\r\r");  // To name, subject, attributes
  reply_msg(MK_QUOTE);
  ASSERT_EQ(numbers(kEcho1), (std::vector<unsigned>{2, 3}));
  const Stored reply = stored(kEcho1, 3);
  EXPECT_EQ(reply.to, "Joe Sender");
  EXPECT_EQ(reply.from, "Ann Reader");
  EXPECT_EQ(reply.subject, "Question");
  EXPECT_EQ(reply.dest_net, 201u);
  EXPECT_EQ(reply.dest_node, 330u);
  EXPECT_EQ(reply.reply_to, 2u);
  EXPECT_TRUE(contains(reply.text, "\x01REPLY: 2:201/330 12345678\r"));
  EXPECT_TRUE(contains(reply.text, "\x01MSGID: 2:250/100 "));
  EXPECT_TRUE(contains(reply.text, "My answer\r"));
  EXPECT_TRUE(contains(reply.text, " * Origin: Test origin (2:250/100)\r"));
  EXPECT_EQ(stored(kEcho1, 2).next_reply, 3u);
  // MK_QUOTE has neither the MK_REPLY nor the MK_NEW bit, so reply_msg asks the editor to cut
  // unused quotes.
  EXPECT_EQ(editor_chop, 1);
  EXPECT_TRUE(arealist[kEcho1].is(AREA_WRITTEN));
  EXPECT_EQ(CurArea().curr_msg, 1u);
  EXPECT_EQ(CurArea().msg_count, 2u);
  EXPECT_FALSE(message);
}

// MK_FOLLOW makes fill_header copy the answered message's REPLY and skip the step that puts the
// sender in the To field, so "All" survives.
TEST_F(Compose, FollowUpStaysInTheThreadAndWithTheAddressee) {
  put(kEcho1, 2, fido_message("Joe Sender", "All", "News", kFromJoe));
  read(kEcho1, 1);
  Type("\r\r\r");
  reply_msg(MK_QUOTE | MK_FOLLOW);
  const Stored reply = stored(kEcho1, 3);
  EXPECT_EQ(reply.to, "All");
  EXPECT_TRUE(contains(reply.text, "\x01REPLY: 2:201/330 0000aaaa\r"));
}

// The area's own address 2:250/100 ranks 0 for an addressee in zone 1, and 1:123/456 ranks 1 for
// matching the zone though not the net, so it is chosen. The INTL line gives the destination
// first, then the origin.
TEST_F(Compose, FollowUpToAnotherZoneWritesFromTheOwnAddressThere) {
  alias.push_back(parsenode("1:123/456"));
  put(kNetmail, 2, fido_message("Joe Sender", "Zed Far", "Zones", kFromJoe + "\x01INTL 1:1/1 2:201/330\r", 330, 201));
  read(kNetmail, 1);
  ASSERT_EQ(message->to_addr.zone, 1);
  Type("\r\r\r\r");  // To name, To address, subject, attributes
  reply_msg(MK_QUOTE | MK_FOLLOW);
  const Stored reply = stored(kNetmail, 3);
  EXPECT_EQ(reply.to, "Zed Far");
  EXPECT_TRUE(contains(reply.text, "\x01INTL 1:1/1 1:123/456\r"));
}

// A netmail reply goes out from the user's address in the addressee's zone,
// and there from the one in the addressee's net; the area's own address
// when the user has none in that zone.
TEST_F(Compose, NetmailReplyIsWrittenFromTheOwnAddressOfTheAddresseesZone) {
  // For 21:3/9 these two rank 1 and 2, so the second wins. For 21:7/1 both rank 1, and the earlier
  // one stays because only a higher rank replaces the best so far. For 1:1/1 every address ranks 0
  // and the area's own is kept.
  alias.push_back(parsenode("21:1/100"));
  alias.push_back(parsenode("21:3/5"));
  const struct {
    const char* sender;  // zone:net/node
    unsigned net, node;
    const char* intl;    // the reply's INTL line
  } cases[] = {
      {"21:3/9", 3, 9, "\x01INTL 21:3/9 21:3/5\r"},
      {"21:7/1", 7, 1, "\x01INTL 21:7/1 21:1/100\r"},
      {"1:1/1", 1, 1, "\x01INTL 1:1/1 2:250/100\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    // The area is closed before its files are removed, so that each case opens a directory holding
    // just its own message. Otherwise the count of two below would include replies from earlier
    // cases.
    close_current_area();
    for (unsigned n : numbers(kNetmail)) fs::remove(area_dir(kNetmail) + "/" + std::to_string(n) + ".msg");
    put(kNetmail, 2,
        fido_message("Joe Sender", "Ann Reader", "Zones", kFromJoe + "\x01INTL 2:250/100 " + c.sender + "\r",
                     c.node, c.net));
    read(kNetmail, 1);
    Type("\r\r\r\r");  // To name, To address, subject, attributes
    reply_msg(MK_REPLY);
    ASSERT_EQ(numbers(kNetmail).size(), 2u);
    const Stored reply = stored(kNetmail, numbers(kNetmail).back());
    EXPECT_TRUE(contains(reply.text, c.intl)) << reply.text;
  }
}

TEST_F(Compose, ReplyInAnotherAreaIsNotLinked) {
  put(kEcho1, 2, fido_message("Joe Sender", "Ann Reader", "Question", kFromJoe));
  read(kEcho1, 1);
  // The picker runs before the header form, so its keys must be queued first.
  Type("\x1b[B\r");  // the area below ECHO1 in the picker
  Type("\r\r\r");
  reply_msg(MK_QUOTE | MK_OAREA);
  ASSERT_EQ(numbers(kEcho2), (std::vector<unsigned>{2}));
  const Stored reply = stored(kEcho2, 2);
  EXPECT_EQ(reply.to, "Joe Sender");
  // With MK_OAREA the answered position is not stored, because it means nothing in another area.
  // The thread is carried by the REPLY line alone, and link_reply is not called.
  EXPECT_EQ(reply.reply_to, 0u);
  EXPECT_TRUE(contains(reply.text, "\x01REPLY: 2:201/330 12345678\r"));
  EXPECT_EQ(stored(kEcho1, 2).next_reply, 0u);
  EXPECT_EQ(switch_vars.current_area, kEcho1);
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

// No message has been read, so reply_msg builds a fresh record. An echomail area with no messages
// gives number 2, leaving 1.msg alone.
TEST_F(Compose, NewMessageInAnEmptyEchomailAreaTakesNumberTwo) {
  enter(kEcho2);
  Type("Everybody\rHello all\r\r");
  reply_msg(MK_NEW);
  ASSERT_EQ(numbers(kEcho2), (std::vector<unsigned>{2}));
  const Stored s = stored(kEcho2, 2);
  EXPECT_EQ(s.to, "Everybody");
  EXPECT_EQ(s.subject, "Hello all");
  EXPECT_EQ(s.reply_to, 0u);
  EXPECT_EQ(s.attrib, ATTR_LOCAL);
  EXPECT_FALSE(contains(s.text, "REPLY:"));
  EXPECT_EQ(editor_chop, 0);
  EXPECT_EQ(CurArea().msg_count, 1u);
}

TEST_F(Compose, NewMessageTakesTheAreasDefaultAttributes) {
  // clear_attributes reads the area's flags while the header is filled, so setting them here is
  // enough to have the form start with private and kill/sent.
  arealist[kNetmail].area_flags |= AREA_PRIV | AREA_KILLSENT;
  enter(kNetmail);
  Type("Somebody\r2:201/330\rPrivate\r\r");
  reply_msg(MK_NEW);
  EXPECT_EQ(stored(kNetmail, 2).attrib, ATTR_LOCAL | ATTR_PRIVATE | ATTR_KILL_SENT);
  EXPECT_EQ(stored(kNetmail, 2).dest_node, 330u);
}

TEST_F(Compose, ReplyToARobotGetsNoTemplate) {
  const std::string tpl = dir_.file("robot.tpl");
  compose_test::write_file(tpl, "TEMPLATE LINE\n");
  templates = {tpl};  // the area's template, in force once it is entered
  put(kNetmail, 2, fido_message("AreaFix", "Ann Reader", "Your areas", "List of areas\r"));
  read(kNetmail, 1);
  Type("\r\r\r\r");
  reply_msg(MK_QUOTE);
  const Stored reply = stored(kNetmail, 3);
  EXPECT_EQ(reply.to, "AreaFix");
  EXPECT_FALSE(contains(reply.text, "TEMPLATE LINE"));
  // MK_QUOTE does not clear the text, and for a robot MakeTemplateMsg is skipped, so the answered
  // text reaches the editor as it was.
  EXPECT_TRUE(contains(reply.text, "List of areas\r"));
}

TEST_F(Compose, RobotNamesComeFromTheConfiguration) {
  EXPECT_TRUE(is_robot(std::string("areafix")));
  // Once any user has a robot name, the built-in Areafix no longer counts. Names are compared
  // without regard to case.
  user_list[0].robot_name = "Allfix";
  EXPECT_FALSE(is_robot(std::string("Areafix")));
  EXPECT_TRUE(is_robot(std::string("ALLFIX")));
  EXPECT_FALSE(is_robot(std::nullopt));
}

TEST_F(Compose, CancelledFormOrAbortedEditorLeavesNothingBehind) {
  put(kEcho1, 2, fido_message("Joe Sender", "Ann Reader", "Question", kFromJoe));
  read(kEcho1, 1);
  Type("\x1b");  // Esc in the form; Confirm is off, so it cancels
  reply_msg(MK_QUOTE);
  EXPECT_EQ(editor_calls, 0);
  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{2}));
  EXPECT_EQ(CurArea().curr_msg, 1u);

  compose_editor = aborting_editor;
  // The cancelled reply took the global message and dropped it. Without reading it again,
  // reply_msg would return at once and the aborting editor would never run.
  message = readmsg(1);
  Type("\r\r\r");
  reply_msg(MK_REPLY);
  EXPECT_EQ(editor_calls, 1);
  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{2}));
  EXPECT_EQ(stored(kEcho1, 2).next_reply, 0u);
  EXPECT_FALSE(arealist[kEcho1].is(AREA_WRITTEN));
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

TEST_F(Compose, ChangingASentMessageAsksFirstAndRewritesItInPlace) {
  // Static, so that the lambda can use it without a capture and still see it change between the
  // two runs. The value is the index of the chosen button: 0 is Yes, 1 is No.
  static int answer = 1;
  ask_choice = [](std::string_view, std::string_view text, const std::vector<std::string>&) {
    EXPECT_EQ(text, "WARNING: This message has already been sent! Continue?");
    return answer;
  };
  std::string sent = fido_message("Ann Reader", "Joe Sender", "Mine", "\x01MSGID: 2:250/100 11111111\rOld text\r");
  // The attribute word lies at offset 186 of the stored header, low byte first, where parse_stored
  // reads it back.
  sent[186] = static_cast<char>(ATTR_SENT | ATTR_LOCAL);
  sent[187] = static_cast<char>((ATTR_SENT | ATTR_LOCAL) >> 8);
  put(kLocal, 2, sent);

  read(kLocal, 1);
  answer = 1;  // No
  change_msg();
  EXPECT_EQ(editor_calls, 0);
  // On No, change_msg hands the record back to the global message, which is why the second run
  // needs no new read.
  ASSERT_TRUE(message);

  answer = 0;  // Yes
  Type("\r\r\r");
  change_msg();
  ASSERT_EQ(numbers(kLocal), (std::vector<unsigned>{2}));
  const Stored s = stored(kLocal, 2);
  // Going on clears the sent bit and sets local, while the MSGID is left alone, so the message
  // keeps its identity and its number.
  EXPECT_EQ(s.attrib, ATTR_LOCAL);
  EXPECT_TRUE(contains(s.text, "\x01MSGID: 2:250/100 11111111\r"));
  EXPECT_TRUE(contains(s.text, "Old text\rMy answer\r"));
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

}  // namespace
}  // namespace tumek
