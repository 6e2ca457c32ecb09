// The thread view and the search over every area, end to end: a *.msg area
// whose files carry MSGID and REPLY lines but no reply links.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;
using e2e::gone;
using e2e::shows;

std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string field(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// A stored Fido message from 2:250/1 to 2:250/100 with no reply links.
std::string fido_message(const std::string& from, const std::string& subject, const std::string& msgid,
                         const std::string& reply, const std::string& text) {
  std::string m = field(from, 36) + field("All", 36) + field(subject, 72) + field("01 Jan 26  02:34:56", 20);
  m += le16(0) + le16(100) + le16(1) + le16(0) + le16(250) + le16(250);
  m += std::string(8, '\0') + le16(0) + le16(0) + le16(0);
  std::string body = "\x01MSGID: 2:250/1 " + msgid + "\r";
  if (!reply.empty()) body += "\x01REPLY: " + reply + "\r";
  return m + body + text + "\r" + std::string(1, '\0');
}

class ThreadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.file("chat"));
    fs::create_directory(dir.file("misc"));
    // Files in another order than the thread: 5 answers 1, 4 answers 2.
    dir.write("chat/1.msg", fido_message("Ann", "Boats", "00000001", "", "Who sails?"));
    dir.write("chat/2.msg", fido_message("Bob", "Re: Boats", "00000002", "2:250/1 00000001", "I do."));
    dir.write("chat/3.msg", fido_message("Cy", "Other", "00000003", "", "Unrelated."));
    dir.write("chat/4.msg", fido_message("Dee", "Re: Boats", "00000004", "2:250/1 00000002", "Me too."));
    dir.write("chat/5.msg", fido_message("Eve", "Sails", "00000005", "2:250/1 00000001", "New sails."));
    dir.write("chat/6.msg", fido_message("Fay", "Re: Lost", "00000006", "2:250/9 00000099", "Lost one."));
    dir.write("misc/1.msg", fido_message("Gus", "Knots", "00000007", "", "A bowline knot holds."));
    dir.write("misc/2.msg", fido_message("Hal", "Weather", "00000008", "", "Rain, and a bowling night."));
    dir.write("tumek.cfg",
              "Name \"Test User\"\nAddress 2:250/100\n"
              "Fido e Chat chat CHAT\n"
              "Fido e Misc misc MISC\n");
  }

  bool at(e2e::Tmux& t, const std::string& area, int n, int of) {
    return shows(t, area) && shows(t, " Tumek/UNX v4.00 | " + std::to_string(n) + " of " + std::to_string(of) + " |");
  }

  std::unique_ptr<e2e::Tmux> start(const std::string& area) {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->type(area);
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
    return t;
  }

  e2e::TempDir dir;
};

TEST_F(ThreadE2E, TreeFromControlLinesEnterAndLinksWithoutStoredOnes) {
  auto t = start("Chat");
  ASSERT_TRUE(at(*t, "Chat", 1, 6));
  t->keys({"M-t"});
  EXPECT_TRUE(shows(*t, " Thread "));
  EXPECT_TRUE(shows(*t, "Ann  Boats"));  // read: no mark
  EXPECT_TRUE(shows(*t, "* \u251C\u2500Bob "));  // the repeated "Re: Boats" left out
  EXPECT_TRUE(shows(*t, "* \u2502 \u2514\u2500Dee "));
  EXPECT_TRUE(shows(*t, "* \u2514\u2500Eve  Sails"));
  EXPECT_TRUE(t->screen().find("Re: Boats") == std::string::npos) << t->screen();
  EXPECT_TRUE(t->screen().find("Cy") == std::string::npos) << t->screen();
  t->keys({"Down", "Down", "Enter"});
  EXPECT_TRUE(at(*t, "Chat", 4, 6));
  EXPECT_TRUE(shows(*t, "Me too."));
  t->keys({"C-Left"});  // derived: 4 answers 2
  EXPECT_TRUE(at(*t, "Chat", 2, 6));
  t->keys({"C-Left"});
  EXPECT_TRUE(at(*t, "Chat", 1, 6));
  t->keys({"C-Right"});  // two answers: a choice
  EXPECT_TRUE(shows(*t, "    5 : Eve"));
  t->keys({"Escape"});
  // A missing original keeps its row; the view follows a resize.
  t->keys({"M-g"});
  EXPECT_TRUE(shows(*t, "Message #?"));
  t->type("6");
  t->keys({"Enter"});
  EXPECT_TRUE(at(*t, "Chat", 6, 6));
  t->keys({"M-t"});
  EXPECT_TRUE(shows(*t, "(not in this area)"));
  EXPECT_TRUE(shows(*t, "\u2514\u2500Fay  Re: Lost"));
  t->resize(100, 30);
  EXPECT_TRUE(shows(*t, "(not in this area)"));
  t->keys({"Escape"});
  EXPECT_TRUE(gone(*t, "(not in this area)"));
  EXPECT_TRUE(shows(*t, "Lost one."));
  // Nothing was written to the area.
  EXPECT_EQ(dir.read("chat/1.msg"), fido_message("Ann", "Boats", "00000001", "", "Who sails?"));
}

TEST_F(ThreadE2E, AllAreaSearchWithARegularExpression) {
  auto t = start("Chat");
  ASSERT_TRUE(at(*t, "Chat", 1, 6));
  t->keys({"M-i"});
  EXPECT_TRUE(shows(*t, "Search for:"));
  t->type("bowl(ine|ing) (knot|night)");
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Look in:"));
  t->keys({"Right", "Enter"});  // headers and text
  EXPECT_TRUE(shows(*t, "Search for the text as:"));
  t->keys({"Right", "Enter"});  // a regular expression
  EXPECT_TRUE(shows(*t, " 2 found: "));
  EXPECT_TRUE(shows(*t, "Misc                  1 Gus"));
  EXPECT_TRUE(shows(*t, "Misc                  2 Hal"));
  t->keys({"Down", "Enter"});
  EXPECT_TRUE(at(*t, "Misc", 2, 2));
  EXPECT_TRUE(shows(*t, "Rain, and a bowling night."));
  t->keys({"Escape"});  // back to the list
  EXPECT_TRUE(shows(*t, " 2 found: "));
  t->keys({"Escape"});  // leaves it, in the hit's area
  EXPECT_TRUE(gone(*t, " 2 found: "));
  EXPECT_TRUE(at(*t, "Misc", 2, 2));
  // The list is kept.
  t->keys({"M-i"});
  EXPECT_TRUE(shows(*t, "Show the last hits again?"));
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Misc                  1 Gus"));
  t->keys({"Escape"});
  t->keys({"Escape"});
  EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
  // From the area picker: the hit opens in its area, Escape there comes
  // back to the list, and Escape in the list to the picker.
  t->keys({"M-i"});
  EXPECT_TRUE(shows(*t, "Show the last hits again?"));
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Misc                  1 Gus"));
  t->keys({"Up", "Enter"});  // the bar stayed on the hit read last
  EXPECT_TRUE(at(*t, "Misc", 1, 2));
  EXPECT_TRUE(shows(*t, "A bowline knot holds."));
  t->keys({"Escape"});
  EXPECT_TRUE(shows(*t, " 2 found: "));
  t->keys({"Escape"});
  EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
  t->keys({"M-x"});
  EXPECT_EQ(t->wait_exit(), 0);
}

}  // namespace
