// The header form driven with typed keys on a fake terminal.
#include "compose/header_form.h"

#include <gtest/gtest.h>

#include "compose/attrib_window.h"
#include "compose/compose_test_support.h"
#include "compose/name_lookup.h"

namespace tumek {
namespace {

using compose_test::ComposeTest;
using compose_test::kEcho1;
using compose_test::kLocal;
using compose_test::kNetmail;

constexpr const char* kUp = "\x1b[A";
constexpr const char* kAltP = "\x1bp";
constexpr const char* kAltZ = "\x1bz";

class HeaderForm : public ComposeTest {
 protected:
  MessagePtr form_message(int area) {
    enter(area);
    MessagePtr msg = new_message({"Hello\n"}, "Bob Example");
    msg->attrib = ATTR_LOCAL;
    return msg;
  }
};

TEST_F(HeaderForm, StartsAtTheToNameAndCompletesInTheAttributeWindow) {
  MessagePtr msg = form_message(kEcho1);
  Type("Carl Other\r");     // To name (echomail: no address field)
  Type("New subject\r");    // subject
  Type(kAltP);              // private on
  Type("\r");               // Enter in the attribute window completes
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, "Carl Other");
  EXPECT_EQ(msg->subject, "New subject");
  EXPECT_EQ(msg->attrib, ATTR_LOCAL | ATTR_PRIVATE);
  EXPECT_EQ(msg->from_name, "Ann Reader");
}

TEST_F(HeaderForm, UpFromTheToNameVisitsTheFromAddressOnlyInNetmail) {
  MessagePtr local = form_message(kLocal);
  Type(kUp);            // To name -> From name (no address fields)
  Type("Someone\r");    // From name, then To name again
  Type("\r\r\r");       // To name unchanged, subject, attributes
  EXPECT_EQ(EditHeader(*local), 0);
  EXPECT_EQ(local->from_name, "Someone");

  MessagePtr net = form_message(kNetmail);
  Type(kUp);                  // To name -> From address
  Type("2:250/101\r");        // From address, then To name
  Type("\r");                 // To name
  Type("1:234/5\r");          // To address
  Type("\r\r");               // subject, attributes
  EXPECT_EQ(EditHeader(*net), 0);
  EXPECT_EQ(show_address(net->from_addr), "2:250/101");
  EXPECT_EQ(show_address(net->to_addr), "1:234/5");
  EXPECT_EQ(net->from_name, "Ann Reader");
}

TEST_F(HeaderForm, DownInTheAttributeWindowGoesBackToTheFromName) {
  MessagePtr msg = form_message(kLocal);
  Type("\r\r");
  Type("\x1b[B");        // Down in the attribute window
  Type("Me Myself\r");   // From name
  Type("\r\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->from_name, "Me Myself");
}

TEST_F(HeaderForm, EscapeLeavesTheFormWith27) {
  MessagePtr msg = form_message(kLocal);
  Type("\x1b");
  EXPECT_EQ(EditHeader(*msg), 27);
  EXPECT_EQ(msg->to_name, "Bob Example");
}

TEST_F(HeaderForm, NamesAndSubjectsFitTheStoredFields) {
  MessagePtr msg = form_message(kLocal);
  Type(std::string(50, 'n') + "\r");
  Type(std::string(90, 's') + "\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, std::string(kMaxNameLen, 'n'));
  EXPECT_EQ(msg->subject, std::string(kMaxSubjectLen, 's'));
}

TEST_F(HeaderForm, InternetNameInNetmailBecomesTheGatewayUser) {
  MessagePtr msg = form_message(kNetmail);
  Type("joe@example.com\r\r\r");  // To name, subject, attributes (no address field now)
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_TRUE(msg->to_addr.has(NetAddress::internet));
  EXPECT_EQ(msg->to_addr.domain, "joe@example.com");
  EXPECT_EQ(msg->to_name, "UUCP");
}

TEST_F(HeaderForm, NewsAreaAddressesAllThroughTheGateway) {
  arealist[kEcho1].area_flags = AREA_NEWS;
  uucp_gate = parsenode("2:250/1");
  MessagePtr msg = form_message(kEcho1);
  Type("Subject here\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, "All");
  EXPECT_EQ(show_address(msg->to_addr), "2:250/1");
  EXPECT_EQ(msg->subject, "Subject here");
}

TEST_F(HeaderForm, NicknameGivesNameAddressAndSubject) {
  AliasEntry bob;
  bob.nickname = "bob";
  bob.real_name = "Robert Builder";
  bob.subject = "Hello Bob";
  bob.address = parsenode("1:2/3");
  aliaslist = {bob};
  MessagePtr msg = form_message(kNetmail);
  Type("BOB\r\r\r\r");  // To name, To address, subject, attributes
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, "Robert Builder");
  EXPECT_EQ(show_address(msg->to_addr), "1:2/3");
  EXPECT_EQ(msg->subject, "Hello Bob");
}

TEST_F(HeaderForm, MissingAttachedFileIsAskedAbout) {
  int asked = 0;
  static int* counter = nullptr;
  counter = &asked;
  ask_choice = [](std::string_view, std::string_view message, const std::vector<std::string>&) {
    EXPECT_EQ(message, "WARNING: File doesn't exist! Attach anyway?");
    ++*counter;
    return 0;  // Yes
  };
  MessagePtr msg = form_message(kLocal);
  Type("\rC:\\nosuchfile.zip\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(msg->attrib & ATTR_FILE_ATTACHED, 0);
}

TEST_F(HeaderForm, NoToAttachAnywayKeepsTheTypedSubject) {
  static int answers = 0;
  answers = 0;
  ask_choice = [](std::string_view, std::string_view, const std::vector<std::string>&) {
    return answers++ == 0 ? 1 : 0;  // No, then Yes
  };
  MessagePtr msg = form_message(kLocal);
  Type("\rC:\\nosuchfile.zip\r");  // To name, subject: No
  Type("\b\b\barj\r\r");           // mended, then Yes; attributes
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(msg->subject, "C:\\nosuchfile.arj");
  EXPECT_NE(msg->attrib & ATTR_FILE_ATTACHED, 0);
}

// An address the stored header cannot hold is refused with a note and stays
// in the field to be mended; what is accepted then is what was meant.
TEST_F(HeaderForm, AddressesThatDoNotFitAreRefusedAndKeptForEditing) {
  const struct {
    const char* typed;
    const char* note;
  } cases[] = {
      {"1:70000/70000", "Address numbers go up to 65535"},
      {"1:1/1.70000", "Address numbers go up to 65535"},
      {"abc", "Not an address"},
      {"-1:-1/-1", "Not an address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MessagePtr msg = form_message(kNetmail);
    io.output.clear();
    Type("\r");                                                   // To name
    Type(std::string(c.typed) + "\r");                            // refused
    Type(std::string(std::string_view(c.typed).size(), '\b') + "1:7/7\r\r\r");  // mended
    EXPECT_EQ(EditHeader(*msg), 0);
    EXPECT_NE(io.output.find(c.note), std::string::npos);
    EXPECT_EQ(show_address(msg->to_addr), "1:7/7");
  }
}

TEST_F(HeaderForm, ANameNoListKnowsGetsTheAreasOwnAddressInNetmail) {
  MessagePtr msg = form_message(kNetmail);
  Type("Nobody Known\r\r\r\r");  // To name, To address as offered, subject, attributes
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, "Nobody Known");
  EXPECT_FALSE(msg->to_addr.has(NetAddress::fake));
  EXPECT_EQ(show_address(msg->to_addr), "2:250/100");
}

TEST_F(HeaderForm, ACharacterTheMessagesSetLacksIsRefusedWithANote) {
  TTSetUtf8(true);  // typed characters arrive as UTF-8
  arealist[kLocal].charset = "CP866";
  MessagePtr msg = form_message(kLocal);
  DrawHeader();
  const std::string divider = Row(5);
  io.output.clear();
  Type("\u041F\u0451\u0442\u0440 \u00E9");  // the e-acute is not in CP866
  Type("\u00E0\r\r\r");                      // nor is a-grave; a note goes at the next key
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, "\u041F\u0451\u0442\u0440 ");
  EXPECT_NE(io.output.find("Cannot store \"\u00E9\" in CP866"), std::string::npos);
  EXPECT_EQ(Row(5), divider);
  // A message keeps its own set, whatever the area's.
  msg->charset = "LATIN-1";
  Type("\r\u00E9t\u00E9 \u0416\r\r");  // To name kept; the subject
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->subject, "\u00E9t\u00E9 ");
  EXPECT_NE(io.output.find("Cannot store \"\u0416\" in LATIN-1"), std::string::npos);
}

TEST_F(HeaderForm, FieldsHoldWhatTheStoredHeaderKeepsInTheMessagesSet) {
  TTSetUtf8(true);
  const std::string zhe = "\u0416";  // two bytes in UTF-8, one in CP866
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  MessagePtr msg = form_message(kLocal);
  msg->charset = "UTF-8";
  Type(times(zhe, 30) + "\r" + times(zhe, 50) + "\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->to_name, times(zhe, 17));
  EXPECT_EQ(msg->subject, times(zhe, 35));
  // In CP866 a Cyrillic letter is one stored byte: a full subject of them
  // passes the form whole.
  msg->charset = "CP866";
  msg->subject = times(zhe, 71);
  Type("\r\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->subject, times(zhe, 71));
  // A subject read from broken UTF-8 (a replacement character for each bad
  // byte) is longer than its stored bytes: passed by, it stays as it is.
  msg->charset = "UTF-8";
  msg->subject = std::string(68, 'x') + "\uFFFD\uFFFD";
  Type("\r\r\r");
  EXPECT_EQ(EditHeader(*msg), 0);
  EXPECT_EQ(msg->subject, std::string(68, 'x') + "\uFFFD\uFFFD");
}

TEST(AttributeKeys, ToggleAndZap) {
  MessageRecord msg;
  msg.attrib = ATTR_IN_TRANSIT | ATTR_LOCAL;
  msg.flags = MSG_SCANNED;
  EXPECT_TRUE(toggle_attribute(msg, 'k'));
  EXPECT_TRUE(toggle_attribute(msg, 0x2E00));  // Alt-C
  EXPECT_EQ(msg.attrib, ATTR_IN_TRANSIT | ATTR_LOCAL | ATTR_KILL_SENT | ATTR_CRASH);
  EXPECT_FALSE(toggle_attribute(msg, 'x'));
  EXPECT_TRUE(toggle_attribute(msg, 'Z'));
  EXPECT_EQ(msg.attrib, ATTR_IN_TRANSIT);
  EXPECT_EQ(msg.flags, 0u);
}

}  // namespace
}  // namespace tumek
