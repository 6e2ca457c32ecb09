// Searching, the message list and the export of a message, end to end in a
// real terminal, on areas a real tosser filled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Post {
  std::string area, from, to, subject, text;
};

// The long line of Bob's message: wider than the screen, so the reader
// shows it on two lines.
const std::string kLongLine =
    "Use a needle and thread for the sail; the thread should be waxed and strong, and the needle "
    "long enough.";

class SearchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "crashmail is not installed (make deps)";
    for (const char* d : {"one", "two", "three", "in", "out", "tmp", "bad", "net"}) fs::create_directory(dir.file(d));
    toss({
        {"ONE.ECHO", "Ann", "All", "Welcome", "Nothing to see.\n"},
        {"ONE.ECHO", "Bob", "All", "Tools", kLongLine + "\n"},
        {"ONE.ECHO", "Cy", "Test User", "Needle sizes", "Ask me.\n"},
        {"ONE.ECHO", "Dee", "All", "Other", "Plain text only.\n"},
        {"ONE.ECHO", "Eve", "All", "Last", "Found the NEEDLE at last.\n"},
        {"TWO.ECHO", "Fay", "All", "Hi", "Hello.\n"},
        {"TWO.ECHO", "Gus", "All", "Nothing", "Nothing for you.\n"},
        {"THREE.ECHO", "Hal", "All", "First", "First.\n"},
        {"THREE.ECHO", "Ivy", "Test User", "For you", "Personal.\n"},
    });
    dir.write("tumek.cfg",
              "Name \"Test User\"\n"
              "Address 2:250/100\n"
              "Fido e EchoOne one ONE.ECHO\n"
              "Fido e EchoTwo two TWO.ECHO\n"
              "Fido e EchoThree three THREE.ECHO\n");
  }

  // Writes each post as a packet from 2:250/1 and tosses them all, in order.
  void toss(const std::vector<Post>& posts) {
    const std::string d = dir.path();
    std::string prefs = "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
                        "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + d + "/in\"\n"
                        "OUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
                        "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/stats\"\n"
                        "AKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\"\n"
                        "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
                        "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n";
    for (const char* area : {"ONE.ECHO", "TWO.ECHO", "THREE.ECHO"}) {
      std::string sub = area;
      sub = sub.substr(0, sub.find('.'));
      std::transform(sub.begin(), sub.end(), sub.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
      prefs += "AREA \"" + std::string(area) + "\" 2:250/100.0 MSG \"" + d + "/" + sub + "\"\nEXPORT 2:250/1.0\n";
    }
    dir.write("cm.prefs", prefs);
    for (const Post& p : posts) {
      dir.write("post.txt", p.text);
      const std::string cmd = "cd '" + d + "' && crashwrite DIR in FROMNAME '" + p.from +
                              "' FROMADDR 2:250/1 TONAME '" + p.to + "' TOADDR 2:250/100 SUBJECT '" +
                              p.subject + "' AREA " + p.area +
                              " ORIGIN 'Far away' TEXT post.txt PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100"
                              " >/dev/null 2>&1 && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // The tosser keeps 1.msg for itself: message n of an area is (n+1).msg.
    ASSERT_TRUE(fs::exists(dir.file("one/6.msg")));
    ASSERT_TRUE(fs::exists(dir.file("three/3.msg")));
  }

  // The area line and counter of the reader.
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
  void search(e2e::Tmux& t, const std::string& text) {
    t.keys({"M-f"});
    EXPECT_TRUE(shows(t, "Search for:"));
    if (!text.empty()) t.type(text);
    t.keys({"Enter"});
  }
  void leave(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    EXPECT_EQ(t.wait_exit(), 0);
  }
  std::map<std::string, std::string> files(const std::string& sub) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.file(sub))) {
      out[e.path().filename().string()] = dir.read(sub + "/" + e.path().filename().string());
    }
    return out;
  }

  e2e::TempDir dir;
};

TEST_F(SearchE2E, SearchForwardsBackwardsAndOn) {
  auto t = start("EchoOne");
  ASSERT_TRUE(at(*t, "EchoOne", 1, 5));
  search(*t, "needle");
  EXPECT_TRUE(at(*t, "EchoOne", 2, 5));  // in the text
  EXPECT_TRUE(shows(*t, "Use a needle and thread"));
  search(*t, "");  // the same text again, on the hit: on after it
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));  // in the subject
  EXPECT_TRUE(shows(*t, "Needle sizes"));
  search(*t, "");
  EXPECT_TRUE(at(*t, "EchoOne", 5, 5));
  EXPECT_TRUE(shows(*t, "Found the NEEDLE at last."));
  t->keys({"Left"});  // backwards from now on
  EXPECT_TRUE(at(*t, "EchoOne", 4, 5));
  search(*t, "");
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));
  search(*t, "");
  EXPECT_TRUE(at(*t, "EchoOne", 2, 5));
  search(*t, "no such word");
  EXPECT_TRUE(shows(*t, "Use a needle and thread"));  // nothing found: nothing moves
  EXPECT_TRUE(at(*t, "EchoOne", 2, 5));
  // The header search does not look into the text.
  t->keys({"Right"});  // forwards again
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));
  t->keys({"M-z"});
  EXPECT_TRUE(shows(*t, "Keyword Search (message header)"));
  t->type("last");
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Found the NEEDLE at last."));
  leave(*t);
}

TEST_F(SearchE2E, PersonalMailThroughThreeAreas) {
  auto t = start("EchoOne");
  ASSERT_TRUE(at(*t, "EchoOne", 1, 5));
  t->keys({"M-p"});
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));
  EXPECT_TRUE(shows(*t, "Needle sizes"));
  t->keys({"M-p"});  // on through EchoTwo, which has none, to EchoThree
  EXPECT_TRUE(at(*t, "EchoThree", 2, 2));
  EXPECT_TRUE(shows(*t, "Personal."));
  t->keys({"M-p"});  // nothing more: back where the scan began
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));
  EXPECT_TRUE(shows(*t, "Ask me."));
  // A new scan begins: "p" in the current area only.
  t->type("p");
  EXPECT_TRUE(at(*t, "EchoOne", 3, 5));
  leave(*t);
}

TEST_F(SearchE2E, ListMarkTwoAndDelete) {
  const auto before = files("one");
  auto t = start("EchoOne");
  ASSERT_TRUE(at(*t, "EchoOne", 1, 5));
  t->keys({"M-l"});
  EXPECT_TRUE(shows(*t, "┌──Msg──From────────────To──────────────Subject───"));
  EXPECT_TRUE(shows(*t, "    1  Ann             All             Welcome"));
  EXPECT_TRUE(shows(*t, "    3  Cy              Test User       Needle sizes"));
  t->keys({"Down", "Space"});  // marks 2, the bar goes on to 3
  EXPECT_TRUE(shows(*t, "    2 +Bob"));
  t->keys({"Down", "Space"});
  EXPECT_TRUE(shows(*t, "    4 +Dee"));
  t->keys({"Up", "Up"});
  t->keys({"M-s"});  // long subjects: no recipient column, the bar's message on top
  EXPECT_TRUE(shows(*t, "┌──Msg──From────────────Subject───"));
  EXPECT_TRUE(shows(*t, "│    3  Cy              Needle sizes"));
  t->keys({"M-s", "End", "DC"});
  EXPECT_TRUE(shows(*t, "Erase message?"));
  t->keys({"Enter"});
  // 4 was marked last, so it goes first; the list goes on at 3.
  EXPECT_TRUE(shows(*t, "    3  Eve             All             Last"));
  EXPECT_FALSE(has(t->screen(), "Bob"));
  EXPECT_FALSE(has(t->screen(), "Dee"));
  t->keys({"Enter"});
  EXPECT_TRUE(at(*t, "EchoOne", 3, 3));
  EXPECT_TRUE(shows(*t, "Found the NEEDLE at last."));
  leave(*t);
  auto after = files("one");
  after.erase("lastread");
  auto kept = before;
  kept.erase("3.msg");
  kept.erase("5.msg");
  EXPECT_EQ(after, kept);  // the others byte for byte
}

TEST_F(SearchE2E, ExportInEachMode) {
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  auto t = start("EchoOne");
  t->keys({"Enter"});
  ASSERT_TRUE(at(*t, "EchoOne", 2, 5));
  auto export_as = [&](const std::string& name) {
    t->keys({"M-w"});
    EXPECT_TRUE(shows(*t, "Name of file to export?"));
    t->type(name);
    t->keys({"Enter"});
  };
  auto written = [&](const std::string& name, const std::string& end) {
    for (int i = 0; i < 200 && !has(dir.read(name), end); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return dir.read(name);
  };

  export_as("text.txt,t");
  const std::string text = written("text.txt", "long enough.\n");
  EXPECT_EQ(text.rfind("\nDate:   ", 0), 0u) << text;
  EXPECT_TRUE(has(text, "\nFrom:   Bob of 2:250/1\nTo:     All\nSubj:   Tools\nAttr:   ")) << text;
  EXPECT_TRUE(has(text, "\nConf:   EchoOne                       \n\n")) << text;
  const std::string shown_lines = text.substr(text.find("\n\n") + 2);
  EXPECT_EQ(std::count(shown_lines.begin(), shown_lines.end(), '\n'), 2) << text;  // as shown: two lines

  export_as("+text.txt,q");  // appended, quoted, no header
  const std::string quoted = written("text.txt", "long enough.\n > ");
  EXPECT_EQ(quoted.rfind(text, 0), 0u);
  EXPECT_EQ(quoted.substr(text.size()).rfind(" > Use a needle", 0), 0u) << quoted;
  EXPECT_TRUE(has(quoted.substr(text.size()), "\n > ")) << quoted;  // each line quoted

  export_as("raw.txt");  // as stored: the paragraph on one line
  EXPECT_EQ(written("raw.txt", "\n"), kLongLine + "\n");

  export_as("?pick.txt");  // new file: only the mode is asked
  EXPECT_TRUE(shows(*t, "Tumek"));
  t->keys({"Home", "Enter"});
  const std::string picked = written("pick.txt", "long enough.\n");
  EXPECT_EQ(picked.rfind("\nDate:   ", 0), 0u) << picked;
  export_as("?pick.txt");
  EXPECT_TRUE(shows(*t, "Tumek"));
  t->keys({"End", "Enter"});
  EXPECT_TRUE(shows(*t, "Replace"));
  t->keys({"Enter"});  // Append
  EXPECT_EQ(written("pick.txt", "enough.\n" + kLongLine), picked + kLongLine + "\n");

  export_as("nodir/x.txt");
  EXPECT_TRUE(shows(*t, "WARNING: Error opening file nodir/x.txt (No such file or directory)"));
  t->keys({"Enter"});
  export_as("+fifo");
  EXPECT_TRUE(shows(*t, "WARNING: Error opening file fifo (not a regular file)"));
  t->keys({"Enter"});
  EXPECT_TRUE(at(*t, "EchoOne", 2, 5));
  leave(*t);
}

}  // namespace
