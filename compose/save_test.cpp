// Saving with carbon copies and crossposts, read back from the Fido files.
#include "compose/save.h"

#include <gtest/gtest.h>

#include "compose/compose_test_support.h"

namespace tumek {
namespace {

using compose_test::ComposeTest;
using compose_test::kEcho1;
using compose_test::kEcho2;
using compose_test::kLocal;
using compose_test::kNetmail;

// The stored text from its first line that is not a control line.
std::string body(const std::string& text) {
  // `at` hops from the start of one control line to the start of the next: a control line whose
  // '\r' sits at index 9 moves it to 10. Control lines further down, after the first ordinary
  // line, stay in the result.
  size_t at = 0;
  while (at < text.size() && text[at] == '\x01') at = text.find('\r', at) + 1;
  return text.substr(at);
}

class Save : public ComposeTest {
 protected:
  // Elements of `lines` carry their own "\n"; one without it stands for a line that the editor
  // wrapped. `save` changes the record but does not take it over, so `msg` still frees it here.
  void store(const std::vector<std::string>& lines, int area = kNetmail) {
    enter(area);
    MessagePtr msg = new_message(lines);
    save(*msg);
  }
};

TEST_F(Save, PlainMessageIsStoredOnceAndMarksTheArea) {
  store({"Hello there\n"});
  // The first message a test stores gets number 2 in whichever area it uses, so the expected lists
  // start there.
  EXPECT_EQ(numbers(kNetmail), (std::vector<unsigned>{2}));
  // The "\n" typed in the editor comes back from the base as "\r".
  EXPECT_EQ(body(stored(kNetmail, 2).text), "Hello there\r");
  EXPECT_EQ(scan_base, 1);
  EXPECT_TRUE(arealist[kNetmail].is(AREA_WRITTEN));
  EXPECT_EQ(last_saved_copy.area, kNetmail);
  EXPECT_EQ(last_saved_copy.msgnum, 2u);
}

TEST_F(Save, CarbonCopiesToTwoNamesWithSaveCC) {
  switch_vars.SaveCC = 1;
  switch_vars.RawCC = 0;
  store({"cc: Carl One!2:201/331, Dora Two!2:201/332\n", "Hello\n"});
  ASSERT_EQ(numbers(kNetmail), (std::vector<unsigned>{2, 3, 4}));
  const char* to[] = {"Bob Example", "Carl One", "Dora Two"};
  const unsigned node[] = {330, 331, 332};
  for (unsigned i = 0; i < 3; ++i) {
    const compose_test::Stored s = stored(kNetmail, 2 + i);
    EXPECT_EQ(s.to, to[i]);
    EXPECT_EQ(s.dest_node, node[i]);
    // Only the carbon copies are marked kill-sent here; the addressee's own copy, i == 0, stays.
    EXPECT_EQ((s.attrib & ATTR_KILL_SENT) != 0, i > 0) << i;
    EXPECT_EQ(body(s.text),
              "* Original to: Bob Example at 2:201/330\r"
              "      CC'd to: Carl One, Dora Two\r"
              "\r"
              "Hello\r");
  }
  // Numbers 3 and 4 were written later, yet the record still points at the addressee's copy.
  EXPECT_EQ(last_saved_copy.msgnum, 2u);
}

TEST_F(Save, RawCarbonCopyIsStoredFirstAsSent) {
  switch_vars.SaveCC = 1;
  switch_vars.RawCC = 1;
  store({"cc: Carl One!2:201/331, Dora Two!2:201/332\n", "Hello\n"});
  // Four messages from three addressees: the raw one takes number 2 and pushes the real copies to
  // 3, 4 and 5.
  ASSERT_EQ(numbers(kNetmail), (std::vector<unsigned>{2, 3, 4, 5}));
  const compose_test::Stored raw = stored(kNetmail, 2);
  EXPECT_NE(raw.attrib & ATTR_SENT, 0u);
  EXPECT_EQ(body(raw.text), "cc: Carl One!2:201/331, Dora Two!2:201/332\rHello\r");
  // With a raw message kept, even the addressee's own copy is kill-sent, unlike in the test above
  // where it is the one that stays.
  for (unsigned n = 3; n <= 5; ++n) {
    EXPECT_NE(stored(kNetmail, n).attrib & ATTR_KILL_SENT, 0u) << n;
    EXPECT_EQ(stored(kNetmail, n).attrib & ATTR_SENT, 0u) << n;
  }
}

TEST_F(Save, BlindAndVerboseCopies) {
  store({"bc: Carl One!2:201/331\n", "Hello\n"});
  EXPECT_EQ(body(stored(kNetmail, 2).text), "Hello\r");
  EXPECT_EQ(body(stored(kNetmail, 3).text), "Hello\r");
  EXPECT_EQ(stored(kNetmail, 3).to, "Carl One");

  // Saved into the same netmail area, so numbering goes on at 4 after the two blind copies. The
  // upper-case command is accepted too, and the block names the addressees last to first, ending
  // with the message's own.
  store({"VC: Carl One!2:201/331, Dora Two!2:201/332\n", "Hello\n"});
  EXPECT_EQ(body(stored(kNetmail, 4).text),
            " * Message was carbon-copied to:\r"
            "     Dora Two at 2:201/332\r"
            "     Carl One at 2:201/331\r"
            "     Bob Example at 2:201/330\r"
            "\r"
            "Hello\r");
}

TEST_F(Save, InternetAddresseeGoesToTheGatewayUser) {
  // Must be set before the save, which takes the copy's destination from it: node 1 below is the
  // gateway's, while the real address survives only in the text.
  uucp_gate = parsenode("2:250/1");
  store({"cc: joe@example.com\n", "Hello\n"});
  const compose_test::Stored copy = stored(kNetmail, 3);
  EXPECT_EQ(copy.to, "UUCP");
  EXPECT_EQ(copy.dest_node, 1u);
  EXPECT_NE(body(copy.text).find("To: joe@example.com\r"), std::string::npos);
  EXPECT_NE(body(copy.text).find("      CC'd to: joe@example.com\r"), std::string::npos);
}

TEST_F(Save, FileOfAddresseesSkipsCommentsAndKeepsAnUnendedLastLine) {
  const std::string list = dir_.file("people.lst");
  // Five cases in one file: a comment, a name with blanks around it, an empty line, a comment with
  // no space after ';', and a last line without "\n". Two addressees remain, which with Bob
  // Example makes three messages.
  compose_test::write_file(list, "; friends\n  Carl One!2:201/331  \n\n;Nobody!1:1/1\nDora Two!2:201/332");
  store({"cc: ~" + list + "\n", "Hello\n"});
  ASSERT_EQ(numbers(kNetmail), (std::vector<unsigned>{2, 3, 4}));
  EXPECT_EQ(stored(kNetmail, 3).to, "Carl One");
  EXPECT_EQ(stored(kNetmail, 4).to, "Dora Two");
  EXPECT_EQ(stored(kNetmail, 4).dest_node, 332u);
}

TEST_F(Save, NamesWithoutAnAddressGetTheAreasOwn) {
  store({"cc: Somebody Else\n", "Hello\n"}, kLocal);
  const compose_test::Stored copy = stored(kLocal, 3);
  EXPECT_EQ(copy.to, "Somebody Else");
  // 250 and 100 come from 2:250/100, as the entry gave only a name.
  EXPECT_EQ(copy.dest_net, 250u);
  EXPECT_EQ(copy.dest_node, 100u);
}

TEST_F(Save, CommandLinesAloneStoreNothing) {
  store({"cc: Carl One!2:201/331\n"});
  // The crosspost has to be tried from a non-netmail area, since in netmail the line would count
  // as text and be stored.
  store({"xc: ECHO1\n"}, kLocal);
  EXPECT_TRUE(numbers(kNetmail).empty());
  EXPECT_TRUE(numbers(kLocal).empty());
  EXPECT_TRUE(numbers(kEcho1).empty());
}

TEST_F(Save, LongListsContinueOnIndentedLines) {
  store({"cc: Carl Onelongname!2:201/331, Dora Twolongname!2:201/332, Eve Threelongname!2:201/333\n", "Hi\n"});
  // The first list line breaks after 51 characters, keeping its comma and space; the next is
  // indented by 15, the width of "      CC'd to: ", so the names line up.
  EXPECT_EQ(body(stored(kNetmail, 2).text),
            "* Original to: Bob Example at 2:201/330\r"
            "      CC'd to: Carl Onelongname, Dora Twolongname, \r"
            "               Eve Threelongname\r"
            "\r"
            "Hi\r");
}

// The editor wraps a long command line; its continuation is still command.
TEST_F(Save, WrappedCommandLineKeepsItsContinuation) {
  // The first element has no "\n", so the second belongs to the same command. Read as text, it
  // would leave Dora Two without a copy and put her entry into the message.
  store({"cc: Carl One!2:201/331, ", "Dora Two!2:201/332\n", "Hello\n"});
  ASSERT_EQ(numbers(kNetmail), (std::vector<unsigned>{2, 3, 4}));
  EXPECT_EQ(stored(kNetmail, 4).to, "Dora Two");
}

TEST_F(Save, MoreAddresseesThanTheClassicListHolds) {
  std::string list;
  for (int i = 0; i < 130; ++i) list += "Person " + std::to_string(i) + "!2:201/" + std::to_string(1000 + i) + "\n";
  compose_test::write_file(dir_.file("many.lst"), list);
  store({"bc: ~" + dir_.file("many.lst") + "\n", "Hello\n"});
  // 130 blind copies plus the addressee's own, numbered 2 to 132, so the last entry of the file
  // lands on 132.
  EXPECT_EQ(numbers(kNetmail).size(), 131u);
  EXPECT_EQ(stored(kNetmail, 132).to, "Person 129");
}

TEST_F(Save, CrosspostFromALocalAreaStoresInTheEchomailAreasOnly) {
  // The names match in either case. NOSUCH is no area and NETMAIL is not echomail, so neither gets
  // a message, though the crosspost line still lists both.
  store({"xc: echo1, Echo2, NOSUCH, NETMAIL\n", "Hello\n"}, kLocal);
  EXPECT_TRUE(numbers(kLocal).empty());
  EXPECT_TRUE(numbers(kNetmail).empty());
  for (int area : {kEcho1, kEcho2}) {
    ASSERT_EQ(numbers(area), (std::vector<unsigned>{2})) << area;
    const std::string text = body(stored(area, 2).text);
    // Cut at "Hello" to compare the block alone; the origin line that follows the text is checked
    // separately.
    EXPECT_EQ(text.substr(0, text.find("Hello")),
              " * Crossposted in area LOCAL, ECHO1, ECHO2, NOSUCH, \r"
              "                       NETMAIL\r\r");
    EXPECT_NE(text.find(" * Origin: Test origin (2:250/100)\r"), std::string::npos);
    EXPECT_TRUE(arealist[static_cast<size_t>(area)].is(AREA_WRITTEN));
  }
  EXPECT_EQ(scan_base, 1);
  EXPECT_EQ(last_saved_copy.msgnum, 0u);  // nothing stored where it was written
}

TEST_F(Save, CrosspostWithCarbonCopiesInEachArea) {
  // Written in an echomail area this time, so that area keeps its own copies as well, and each
  // area gets the full set: 2 for the addressee, 3 for Carl One.
  store({"xc: ECHO2\n", "cc: Carl One\n", "Hello\n"}, kEcho1);
  for (int area : {kEcho1, kEcho2}) {
    ASSERT_EQ(numbers(area), (std::vector<unsigned>{2, 3})) << area;
    EXPECT_EQ(stored(area, 3).to, "Carl One");
    // 15 is the length of "* Original to: ".
    EXPECT_EQ(body(stored(area, 2).text).substr(0, 15), "* Original to: ");
  }
  EXPECT_EQ(last_saved_copy.area, kEcho1);
  EXPECT_EQ(last_saved_copy.msgnum, 2u);
}

TEST_F(Save, CrosspostLineInNetmailIsText) {
  store({"xc: ECHO1\n", "Hello\n"});
  EXPECT_EQ(body(stored(kNetmail, 2).text), "xc: ECHO1\rHello\r");
  EXPECT_TRUE(numbers(kEcho1).empty());
}

}  // namespace
}  // namespace tumek
