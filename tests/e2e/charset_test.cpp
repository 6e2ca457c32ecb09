// Mail in character sets other than the reader's own, end to end in a UTF-8
// terminal: messages a real tosser tossed that name a set the reader does
// not know, hold broken UTF-8 or name none at all; replies typed in other
// scripts and stored in the answered message's set; and a search for a
// Russian word typed in UTF-8 through mail stored in CP866 and KOI8-R.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One echomail area: its name in the reader, its directory, its tag, and
// the options of its configuration line.
struct Area {
  const char* name;
  const char* dir;
  const char* tag;
  const char* options;
};

// The mail is Fido *.msg areas; the configuration-wide set is CP1252.
const Area kAreas[] = {
    {"Klingon", "klingon", "KLINGON.ECHO", ""},
    {"Nosuch", "nosuch", "NOSUCH.ECHO", " -CCP866"},
    {"Bare", "bare", "BARE.ECHO", " -CCP866"},
    {"Broken", "broken", "BROKEN.ECHO", ""},
    {"Latin", "latin", "LATIN.ECHO", ""},
    {"Unicode", "unicode", "UNICODE.ECHO", ""},
    {"Search", "search", "SEARCH.ECHO", ""},
};

// A message as its writer stored it (the tosser passes the bytes as they
// are): the area's tag, the subject, and the text with LF line ends.
struct Post {
  const char* tag;
  const char* subject;
  std::string text;
};

class CharsetE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "crashmail is not installed (make deps)";
    for (const char* d : {"in", "out", "tmp", "bad", "net"}) fs::create_directory(dir.file(d));
    std::string config = "Name \"Test User\"\nAddress 2:250/100\nOrigin Charset test\nCharset CP1252\n";
    for (const Area& a : kAreas) {
      fs::create_directory(dir.file(a.dir));
      config += std::string("Fido e ") + a.name + " " + a.dir + " " + a.tag + a.options + "\n";
    }
    dir.write("tumek.cfg", config);
  }

  // Writes each post as a packet from 2:250/1 and tosses them all.
  void toss(const std::vector<Post>& posts) {
    const std::string d = dir.path();
    std::string prefs = "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
                        "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + d + "/in\"\n"
                        "OUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
                        "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/stats\"\n"
                        "AKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\"\n"
                        "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
                        "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n";
    for (const Area& a : kAreas) {
      prefs += std::string("AREA \"") + a.tag + "\" 2:250/100.0 MSG \"" + d + "/" + a.dir + "\"\nEXPORT 2:250/1.0\n";
    }
    dir.write("cm.prefs", prefs);
    int n = 0;
    for (const Post& p : posts) {
      const std::string file = "post" + std::to_string(++n) + ".txt";
      dir.write(file, p.text);
      const std::string cmd = "cd '" + d + "' && crashwrite DIR in FROMNAME 'Far Writer' FROMADDR 2:250/1 "
                              "TONAME All SUBJECT '" + p.subject + "' AREA " + p.tag +
                              " ORIGIN 'Far away' TEXT " + file +
                              " PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << p.subject;
    }
    ASSERT_EQ(std::system(("cd '" + d + "' && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1").c_str()), 0);
    for (const Post& p : posts) ASSERT_FALSE(numbers(area_of(p.tag).dir).empty()) << p.tag << " was not tossed";
  }

  // The numbers of the *.msg files in `sub`, in order.
  std::vector<unsigned> numbers(const std::string& sub) const {
    std::vector<unsigned> out;
    for (const auto& e : fs::directory_iterator(dir.file(sub))) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(std::stoul(name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static const Area& area_of(const std::string& tag) {
    for (const Area& a : kAreas)
      if (tag == a.tag) return a;
    throw std::logic_error("no area " + tag);
  }

  // Starts the reader; with `raw_output`, every byte it sends to the
  // terminal is copied to that file as well.
  std::unique_ptr<e2e::Tmux> start(const std::string& raw_output = "") {
    std::string command = std::string(TUMEK_BINARY) + " -ctumek.cfg";
    if (!raw_output.empty()) {
      // The pane's own tmux client pipes its output, then the program runs
      // in the same environment.
      command = "sh -c \"tmux pipe-pane -o 'cat >> \\\"" + raw_output + "\\\"' && exec " + command + "\"";
    }
    auto t = std::make_unique<e2e::Tmux>(command, dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    return t;
  }
  void enter(e2e::Tmux& t, const std::string& area) {
    t.type(area);
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, area));
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }
  bool at(e2e::Tmux& t, int n, int of) {
    return shows(t, " Tumek/UNX v4.00 | " + std::to_string(n) + " of " + std::to_string(of) + " |");
  }
  // Leaves the area and the program; the exit status.
  int quit(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }
  // The text of a stored message: what follows the 190-byte header.
  std::string stored_text(const std::string& sub, unsigned n) const {
    std::string b = dir.read(sub + "/" + std::to_string(n) + ".msg");
    if (b.size() < 190) return {};
    b.erase(0, 190);
    if (!b.empty() && b.back() == '\0') b.pop_back();
    return b;
  }

  e2e::TempDir dir;
};

// A message in a set the reader cannot take as declared is shown in the
// set its area (or else the configuration) gives, and a byte that set
// does not define, or broken UTF-8, is shown as the replacement character;
// the terminal receives nothing but UTF-8.
TEST_F(CharsetE2E, MessagesInUnknownMissingOrBrokenSetsReadSafely) {
  struct Case {
    Post post;
    const char* shown;
  } cases[] = {
      // An unknown set in an area without its own: CP1252, where 81 hex is
      // no character.
      {{"KLINGON.ECHO", "Unknown set", "\x01" "CHRS: KLINGON 2\nCaf\xE9 \x81 bar\n"}, "Caf\u00E9 \uFFFD bar"},
      // An unknown set in a CP866 area: "Привет".
      {{"NOSUCH.ECHO", "Nosuch set", "\x01" "CHRS: NOSUCH 2\n\x8F\xE0\xA8\xA2\xA5\xE2 all\n"},
       "\u041F\u0440\u0438\u0432\u0435\u0442 all"},
      // No control line in a CP866 area: "Мир".
      {{"BARE.ECHO", "No line", "\x8C\xA8\xE0 peace\n"}, "\u041C\u0438\u0440 peace"},
      // A cut sequence, a lone continuation byte, an overlong form and a
      // byte UTF-8 never uses, under a UTF-8 line.
      {{"BROKEN.ECHO", "Broken", "\x01" "CHRS: UTF-8 4\nok \xC3( \x80 \xC0\xAF \xFF \xC3\xA9nd\n"},
       "ok \uFFFD( \uFFFD \uFFFD\uFFFD \uFFFD \u00E9nd"},
  };
  std::vector<Post> posts;
  for (const Case& c : cases) posts.push_back(c.post);
  toss(posts);

  auto t = start(dir.file("raw.out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post.subject);
    enter(*t, area_of(c.post.tag).name);
    EXPECT_TRUE(shows(*t, c.shown));
    t->keys({"Escape"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
  }
  t->keys({"M-x"});
  EXPECT_EQ(t->wait_exit(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pipe's last bytes
  const std::string raw = dir.read("raw.out");
  EXPECT_TRUE(has(raw, "\xEF\xBF\xBD"));
  EXPECT_EQ(std::system(("iconv -f UTF-8 -t UTF-8 '" + dir.file("raw.out") + "' >/dev/null 2>&1").c_str()), 0)
      << "the terminal was sent bytes that are not UTF-8";
}

// A reply keeps the answered message's set: what is typed, in any script
// the set holds, is stored in that set's bytes under one CHRS line of the
// set's level.
TEST_F(CharsetE2E, RepliesAreStoredInTheAnsweredMessagesSet) {
  struct Case {
    Post post;
    const char* area;
    const char* typed;
    std::string bytes;  // the typed line as stored
    const char* chrs;
  } cases[] = {
      {{"LATIN.ECHO", "Latin", "\x01" "CHRS: LATIN-1 2\nBonjour \xE0 tous\n"},
       "Latin",
       "Gr\u00FC\u00DFe, \u00E7a va? \u00C6r\u00F8",
       "Gr\xFC\xDF" "e, \xE7" "a va? \xC6r\xF8\r",
       "\x01" "CHRS: LATIN-1 2\r"},
      {{"UNICODE.ECHO", "Unicode", "\x01" "CHRS: UTF-8 4\nHello \xE4\xB8\x96\xE7\x95\x8C\n"},
       "Unicode",
       "\u041F\u0440\u0438\u0432\u0435\u0442, Gr\u00FC\u00DFe, \u4E2D\u6587",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\xAD\xE6\x96\x87\r",
       "\x01" "CHRS: UTF-8 4\r"},
  };
  std::vector<Post> posts;
  for (const Case& c : cases) posts.push_back(c.post);
  toss(posts);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    auto t = start();
    enter(*t, c.area);
    t->keys({"M-q"});
    EXPECT_TRUE(shows(*t, " To   :"));
    t->keys({"Enter", "Enter"});
    EXPECT_TRUE(shows(*t, "Message Attributes"));
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, "  Y: 0"));
    t->keys({"C-End"});
    t->type(c.typed);
    EXPECT_TRUE(shows(*t, c.typed));
    t->keys({"Enter", "M-s"});
    EXPECT_TRUE(gone(*t, "  Y: 0"));
    EXPECT_EQ(quit(*t), 2);  // echomail was written

    const std::vector<unsigned> stored = numbers(area_of(c.post.tag).dir);
    ASSERT_EQ(stored.size(), 2u);
    const std::string text = stored_text(area_of(c.post.tag).dir, stored.back());
    EXPECT_TRUE(has(text, c.chrs)) << text;
    EXPECT_EQ(count(text, "CHRS:"), 1u) << text;
    EXPECT_TRUE(has(text, "\r" + c.bytes)) << text;
  }
}

// The search key finds a Russian word typed in UTF-8 in lower case in mail
// stored in CP866 and KOI8-R in upper and lower case.
TEST_F(CharsetE2E, SearchFindsACyrillicWordInCp866AndKoi8Mail) {
  toss({
      {"SEARCH.ECHO", "Plain", "Nothing in Russian here.\n"},
      // "Тут ПРИВЕТ всем" in CP866.
      {"SEARCH.ECHO", "CP866", "\x01" "CHRS: CP866 2\n\x92\xE3\xE2 \x8F\x90\x88\x82\x85\x92 \xA2\xE1\xA5\xAC\n"},
      {"SEARCH.ECHO", "Other", "Still nothing.\n"},
      // "и снова привет" in KOI8-R.
      {"SEARCH.ECHO", "KOI8", "\x01" "CHRS: KOI8-R 2\n\xC9 \xD3\xCE\xCF\xD7\xC1 \xD0\xD2\xC9\xD7\xC5\xD4\n"},
  });
  auto t = start();
  enter(*t, "Search");
  ASSERT_TRUE(at(*t, 1, 4));
  t->keys({"M-f"});
  EXPECT_TRUE(shows(*t, "Search for:"));
  t->type("\u043F\u0440\u0438\u0432\u0435\u0442");
  t->keys({"Enter"});
  EXPECT_TRUE(at(*t, 2, 4));
  EXPECT_TRUE(shows(*t, "\u0422\u0443\u0442 \u041F\u0420\u0418\u0412\u0415\u0422 \u0432\u0441\u0435\u043C"));
  t->keys({"M-f"});  // the same word again: on after the hit
  EXPECT_TRUE(shows(*t, "Search for:"));
  t->keys({"Enter"});
  EXPECT_TRUE(at(*t, 4, 4));
  EXPECT_TRUE(shows(*t, "\u0438 \u0441\u043D\u043E\u0432\u0430 \u043F\u0440\u0438\u0432\u0435\u0442"));
  EXPECT_EQ(quit(*t), 0);
}

}  // namespace
