// Writing mail end to end in a real terminal: new messages, replies of every
// kind, carbon copies, crossposts, the editors, and what a tosser makes of
// the stored messages. The areas start with mail a real tosser tossed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;

// The header fields a test looks at and the text of a stored message.
struct Stored {
  std::string from, to, subject;
  // These stay zero when parse() gets too few bytes. dest_net and dest_node have no zone beside
  // them; the text's INTL line is where a test finds it.
  unsigned dest_net = 0, dest_node = 0, reply_to = 0, attrib = 0, next_reply = 0;
  std::string text;
};

// The casts keep a byte above 7F from turning negative before the two are joined: FA 00 gives 250.
// There is no bounds check, so the caller must know that at + 1 lies inside `b`.
unsigned le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The text ends at the first NUL. A field filled to its full width has none; find() then returns
// npos and the whole width is kept.
std::string zfield(const std::string& b, size_t at, size_t width) {
  const std::string f = b.substr(at, width);
  return f.substr(0, f.find('\0'));
}

// The header is 190 bytes: names at 0 and 36, the subject at 72, the date at 144 (read by
// date_field), then 16-bit numbers. A shorter buffer yields a default Stored, so a truncated file
// shows up as empty fields in the comparisons and not as an exception from substr.
Stored parse(const std::string& b) {
  Stored s;
  if (b.size() < 190) return s;
  s.from = zfield(b, 0, 36);
  s.to = zfield(b, 36, 36);
  s.subject = zfield(b, 72, 72);
  s.dest_node = le16(b, 166);
  s.dest_net = le16(b, 174);
  s.reply_to = le16(b, 184);
  s.attrib = le16(b, 186);
  s.next_reply = le16(b, 188);
  s.text = b.substr(190);
  // One closing NUL is dropped, so that the expected texts can be written without it.
  if (!s.text.empty() && s.text.back() == '\0') s.text.pop_back();
  return s;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ComposeE2E : public ::testing::Test {
 protected:
  // The order matters: the directories come first because the settings point into them, and the
  // toss needs both. GTEST_SKIP returns from here and the test body is not run.
  void SetUp() override {
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "crashmail is not installed (make deps)";
    for (const char* d : {"net", "local", "echo1", "echo2", "in", "out", "tmp", "bad"}) fs::create_directory(dir.file(d));
    write_tosser_settings();
    toss_fixture();
    // Kept in a member and not written yet, so a test can append lines of its own before start()
    // stores the file.
    config = "Name \"Test User\"\n"
             "Address 2:250/100\n"
             "TossLog toss.log\n"
             "Origin Compose test\n"
             "Switch SOTEOT off\n"
             "Fido m Netmail net\n"
             "Fido l Local local\n"
             "Fido e EchoOne echo1 TEST.ECHO\n"
             "Fido e EchoTwo echo2 OTHER.ECHO\n";
  }

  // The paths are absolute, built from the test's temporary directory. Netmail and the two echoes
  // name the same directories as the reader's configuration, which is how each program sees the
  // other's messages. The Local area is left out, so the tosser knows nothing of it.
  void write_tosser_settings() {
    const std::string d = dir.path();
    dir.write("cm.prefs",
              "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
              "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + d + "/in\"\n"
              "OUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/stats\"\nMSG_HIGHWATER\n"
              "AKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\"\n"
              "ROUTE \"*:*/*.*\" \"2:250/1.0\" 2:250/100.0\n"
              "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n"
              "AREA \"TEST.ECHO\" 2:250/100.0 MSG \"" + d + "/echo1\"\nEXPORT 2:250/1.0\n"
              "AREA \"OTHER.ECHO\" 2:250/100.0 MSG \"" + d + "/echo2\"\nEXPORT 2:250/1.0\n");
  }

  // Two echomail messages from another system, tossed into EchoOne: a
  // question to the user and a note to all.
  void toss_fixture() {
    dir.write("q.txt", "Can you tell me how the reader quotes a reply?\nThanks in advance.\n");
    dir.write("n.txt", "A note for everybody.\n");
    const std::string d = dir.path();
    const std::string write = "cd '" + d + "' && crashwrite DIR in FROMNAME 'Real Tosser' FROMADDR 2:250/1 "
                              "AREA TEST.ECHO ORIGIN 'Far away' PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 ";
    // A failed ASSERT leaves just this helper, but googletest does not run the test body after a
    // fatal failure in SetUp.
    ASSERT_EQ(std::system((write + "TONAME 'Test User' SUBJECT 'Question' TEXT q.txt >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((write + "TONAME All SUBJECT 'Note' TEXT n.txt >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + d + "' && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1").c_str()), 0);
    // The tests build on these numbers: the question is 2.msg, the note is 3.msg, and the next
    // message written to EchoOne becomes 4.msg. The reader counts positions from 1, so 2.msg is
    // its message 1.
    ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3}));
  }

  // stoul stops at the dot, so "12.msg" gives 12. Directory order is unspecified, and sorting the
  // numbers instead of the names puts 10 after 9.
  std::vector<unsigned> numbers(const std::string& sub) const {
    std::vector<unsigned> out;
    for (const auto& e : fs::directory_iterator(dir.file(sub))) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(std::stoul(name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Stored stored(const std::string& sub, unsigned n) const {
    return parse(dir.read(sub + "/" + std::to_string(n) + ".msg"));
  }
  // The MSGID value of a stored message.
  std::string msgid_of(const std::string& sub, unsigned n) const {
    // Empty when the text has no MSGID line, so a test that searches for the result should first
    // be sure there is one.
    const std::string t = stored(sub, n).text;
    const size_t at = t.find("\x01MSGID: ");
    if (at == std::string::npos) return {};
    // The prefix is 8 characters long: the control byte and "MSGID: ". The value runs up to the
    // carriage return that ends the line.
    return t.substr(at + 8, t.find('\r', at) - at - 8);
  }

  // Starts the reader with the configuration and enters the area whose name
  // starts with `area`.
  std::unique_ptr<e2e::Tmux> start(const std::string& area) {
    // The file is written at this moment; changes to `config` after start() do not reach the
    // running reader.
    dir.write("tumek.cfg", config);
    // Run from the temporary directory, because the configuration names its areas and its toss log
    // by relative paths. Each key below waits for the screen that expects it, or it could land in
    // the wrong prompt.
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    enter(*t, area);
    return t;
  }
  void enter(e2e::Tmux& t, const std::string& area) {
    t.type(area);
    t.keys({"Enter"});
    // This text is the same in each area the tests enter: it shows that a message screen is open,
    // not which area it belongs to.
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }
  // Fills the header form field by field (Enter after each) and ends it in
  // the attribute window; then waits for the editor.
  void form(e2e::Tmux& t, const std::vector<std::string>& fields) {
    // The number of fields must fit the form: two in a local or echomail area (name, subject),
    // three in netmail, where the address comes between them. An empty string sends Enter alone
    // and keeps what the form offers, as the replies do.
    EXPECT_TRUE(shows(t, " To   :"));
    for (const std::string& f : fields) {
      if (!f.empty()) t.type(f);
      t.keys({"Enter"});
    }
    EXPECT_TRUE(shows(t, "Message Attributes"));
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "  Y: 0"));
  }
  // Types lines into the built-in editor.
  void lines(e2e::Tmux& t, const std::vector<std::string>& text) {
    // The Enter after the last line leaves the cursor on an empty line below the text;
    // BlockCutPasteAndUndelete counts its cursor moves from there.
    for (const std::string& l : text) {
      t.type(l);
      t.keys({"Enter"});
    }
  }
  // Saves with Alt-S and waits until the editor is gone.
  void save(e2e::Tmux& t) {
    t.keys({"M-s"});
    // Waits for the text that form() saw on opening the editor to vanish, so that the keys a test
    // sends next are not typed into the message.
    EXPECT_TRUE(gone(t, "  Y: 0"));
  }
  // Leaves the area and the program; the exit status.
  int quit(e2e::Tmux& t) {
    // Call it from the message screen, where one Escape leads to the area list. In these tests the
    // status is a sum of bits for what was written: 1 netmail, 2 echomail, 16 local mail, and 0
    // for nothing.
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }
  // The tosser's scan of our areas: the bytes of every packet it made.
  std::string scan_and_read_packets() {
    // Needs the reader's messages on disk, so the tests call it after quit(). The files are joined
    // in whatever order the directory gives them; search the result for pieces and don't rely on
    // which packet comes first.
    EXPECT_EQ(std::system(("cd '" + dir.path() + "' && crashmail SETTINGS cm.prefs SCAN >/dev/null 2>&1").c_str()), 0);
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir.file("out"))) {
      if (e.is_regular_file()) all += e2e::slurp(e.path().string());
    }
    return all;
  }

  // googletest builds a new fixture object for each test, so no test sees another's mail or
  // configuration.
  e2e::TempDir dir;
  std::string config;
};

// Two areas in one session, to see that the exit status adds up both kinds of mail while the toss
// log names just the echo.
TEST_F(ComposeE2E, NewMessagesInALocalAndAnEchomailArea) {
  auto t = start("Local");
  t->keys({"M-e"});
  form(*t, {"Someone Else", "Greetings"});
  lines(*t, {"Hello there, this is a local note."});
  save(*t);
  ASSERT_TRUE(shows(*t, "1 of 1 |"));
  t->keys({"Escape"});
  ASSERT_TRUE(shows(*t, ">>Pick New Area:"));
  enter(*t, "EchoOne");
  t->keys({"M-e"});
  form(*t, {"All", "Echo hello"});
  lines(*t, {"A new topic for the echo."});
  save(*t);
  EXPECT_EQ(quit(*t), 2 | 16);  // echomail and local mail written
  EXPECT_EQ(dir.read("toss.log"), "TEST.ECHO\n");

  ASSERT_EQ(numbers("local"), (std::vector<unsigned>{2}));
  const Stored local = stored("local", 2);
  EXPECT_EQ(local.from, "Test User");
  EXPECT_EQ(local.to, "Someone Else");
  EXPECT_EQ(local.subject, "Greetings");
  EXPECT_TRUE(has(local.text, "Hello there, this is a local note.\r"));
  EXPECT_FALSE(has(local.text, "* Origin:"));

  ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3, 4}));
  const Stored echo = stored("echo1", 4);
  EXPECT_EQ(echo.to, "All");
  const std::string id = msgid_of("echo1", 4);
  // rfind with start position 0 can match at the very beginning only, so this tests for a prefix:
  // the ID must open with the user's own address and a blank.
  EXPECT_EQ(id.rfind("2:250/100 ", 0), 0u) << id;
  EXPECT_TRUE(has(echo.text, "A new topic for the echo.\r\r--- Tumek/UNX 4.00\r * Origin: Compose test (2:250/100)\r"));

  const std::string packets = scan_and_read_packets();
  EXPECT_TRUE(has(packets, "AREA:TEST.ECHO\r"));
  // The ID was read from the stored file, so finding it here shows that the tosser exported that
  // very message with its ID unchanged.
  EXPECT_TRUE(has(packets, "\x01MSGID: " + id + "\r"));
  EXPECT_TRUE(has(packets, "A new topic for the echo.\r\r--- Tumek/UNX 4.00\r * Origin: Compose test (2:250/100)\r"));
}

// Gives up at two points: in the header form, before there is any text, and in the editor with a
// line already typed. Both go through the same prompt, where Enter takes Yes.
TEST_F(ComposeE2E, EscapeAndCancelLeaveNothingBehind) {
  auto t = start("EchoOne");
  t->keys({"M-e"});
  EXPECT_TRUE(shows(*t, " To   :"));
  t->keys({"Escape"});
  EXPECT_TRUE(shows(*t, "Cancel?"));
  t->keys({"Enter"});  // Yes
  // The prompt must be gone before Alt-E is sent again, or the key would go to the prompt.
  EXPECT_TRUE(gone(*t, "Cancel?"));
  t->keys({"M-e"});
  form(*t, {"All", "Never sent"});
  lines(*t, {"Text that goes nowhere."});
  t->keys({"Escape"});
  EXPECT_TRUE(shows(*t, "Cancel?"));
  t->keys({"Enter"});
  EXPECT_TRUE(gone(*t, "  Y: 0"));
  EXPECT_EQ(quit(*t), 0);
  EXPECT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3}));
  // The log must not even exist, since its presence would mean that an area was reported as having
  // new mail.
  EXPECT_FALSE(fs::exists(dir.file("toss.log")));
}

// One message becomes four files. The first addressee comes first, then the names typed in the cc
// line, then the one from the list file, whose line starting with ';' yields no copy.
TEST_F(ComposeE2E, CarbonCopiesToTwoNamesAndAFile) {
  dir.write("people.lst", "; more readers\nDora Two!2:250/3\n");
  auto t = start("Netmail");
  t->keys({"M-e"});
  form(*t, {"Bob Main", "2:250/1", "Copies"});
  lines(*t, {"cc: Carl One!2:250/2, Eve Four!2:250/4", "cc: ~" + dir.file("people.lst"), "The same text for all."});
  save(*t);
  EXPECT_EQ(quit(*t), 1);
  ASSERT_EQ(numbers("net"), (std::vector<unsigned>{2, 3, 4, 5}));
  const char* to[] = {"Bob Main", "Carl One", "Eve Four", "Dora Two"};
  // Runs parallel to `to`. Dora comes last but has node 3, so a copy that took its address from
  // the wrong entry would be caught.
  const unsigned node[] = {1, 2, 4, 3};
  for (unsigned i = 0; i < 4; ++i) {
    const Stored s = stored("net", 2 + i);
    EXPECT_EQ(s.to, to[i]);
    EXPECT_EQ(s.dest_node, node[i]);
    // The typed cc lines are replaced by this block, and it is the same in each copy, the first
    // addressee's included.
    EXPECT_TRUE(has(s.text, "* Original to: Bob Main at 2:250/1\r"
                            "      CC'd to: Carl One, Eve Four, Dora Two\r\r"
                            "The same text for all.\r"))
        << s.text;
    // The search is case-sensitive, so the "CC'd to:" of the block does not match.
    EXPECT_FALSE(has(s.text, "cc:"));
  }
}

// The message is begun in Local but stored only in the two areas named by the xc line, hence
// status 2 without the 16 for local mail. The second tag is typed in lower case and must still
// find OTHER.ECHO.
TEST_F(ComposeE2E, CrosspostIntoTwoEchomailAreas) {
  auto t = start("Local");
  t->keys({"M-e"});
  form(*t, {"All", "Everywhere"});
  lines(*t, {"xc: TEST.ECHO, other.echo", "Posted in two echoes."});
  save(*t);
  EXPECT_EQ(quit(*t), 2);
  EXPECT_EQ(dir.read("toss.log"), "TEST.ECHO\nOTHER.ECHO\n");
  EXPECT_TRUE(numbers("local").empty());
  ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3, 4}));
  ASSERT_EQ(numbers("echo2"), (std::vector<unsigned>{2}));
  for (const auto& [sub, n] : {std::pair{"echo1", 4u}, std::pair{"echo2", 2u}}) {
    const Stored s = stored(sub, n);
    // The text begins with a comma, which leaves whatever stands before the two tags unchecked.
    EXPECT_TRUE(has(s.text, ", TEST.ECHO, OTHER.ECHO\r\rPosted in two echoes.\r")) << s.text;
  }
  const std::string packets = scan_and_read_packets();
  EXPECT_TRUE(has(packets, "AREA:TEST.ECHO\r"));
  EXPECT_TRUE(has(packets, "AREA:OTHER.ECHO\r"));
  EXPECT_TRUE(has(packets, "\x01MSGID: " + msgid_of("echo1", 4) + "\r"));
  EXPECT_TRUE(has(packets, "\x01MSGID: " + msgid_of("echo2", 2) + "\r"));
}

// The header numbers hold a net and a node but no zone, so the INTL line has to carry the full
// addresses, the destination first. PID is expected here although the configuration does not
// switch UsePID on; the echomail test of that switch has to set it.
TEST_F(ComposeE2E, NetmailToAnotherZoneIsRoutedWithItsIntlLine) {
  auto t = start("Netmail");
  t->keys({"M-e"});
  form(*t, {"Zed Far", "1:234/5", "Across zones"});
  lines(*t, {"Greetings from zone 2."});
  save(*t);
  EXPECT_EQ(quit(*t), 1);
  ASSERT_EQ(numbers("net"), (std::vector<unsigned>{2}));
  const Stored s = stored("net", 2);
  EXPECT_TRUE(has(s.text, "\x01INTL 1:234/5 2:250/100\r"));
  EXPECT_TRUE(has(s.text, "\x01PID: Tumek/UNX 4\r"));
  // Routed through the link: its netmail packet holds the message.
  scan_and_read_packets();
  // The packet is named after the link in hexadecimal: net 250 is 00fa and node 1 is 0001. The
  // ROUTE line in the tosser's settings sends mail for zone 1 through that link.
  const std::string routed = e2e::slurp(dir.file("out/00fa0001.out"));
  EXPECT_TRUE(has(routed, "\x01INTL 1:234/5 2:250/100\r"));
  EXPECT_TRUE(has(routed, "Greetings from zone 2.\r"));
}

// Works on the order of four lines, so the expected text at the end shows each step's effect.
TEST_F(ComposeE2E, BlockCutPasteAndUndelete) {
  auto t = start("Local");
  t->keys({"M-e"});
  form(*t, {"Someone", "Editing"});
  lines(*t, {"Line A", "Line B", "Line C", "Line D"});
  // Mark B and C, cut them, paste them below D.
  t->keys({"Up", "Up", "Up"});
  // Three Ups from the empty fifth line reach B. The marks at B and C include both lines, and the
  // cut leaves A, D and the empty line.
  t->keys({"M-a", "Down", "M-a", "M-c"});
  // Down from D reaches the empty line; pasting there gives A, D, B, C.
  t->keys({"Down", "M-p"});
  // Delete the line A, then bring it back.
  t->keys({"Up", "Up", "Up", "Up", "Up", "C-y"});
  // Without this check a delete key that did nothing would go unnoticed, since the undelete
  // restores the same text.
  EXPECT_TRUE(gone(*t, "Line A"));
  t->keys({"C-u"});
  EXPECT_TRUE(shows(*t, "Line A"));
  save(*t);
  EXPECT_EQ(quit(*t), 16);
  ASSERT_EQ(numbers("local"), (std::vector<unsigned>{2}));
  EXPECT_TRUE(has(stored("local", 2).text, "Line A\rLine D\rLine B\rLine C\r")) << stored("local", 2).text;
}

// The stored date text of a message: "16 Dec 26  11:57:52".
std::string date_field(const std::string& bytes) { return bytes.size() >= 164 ? zfield(bytes, 144, 20) : ""; }

// In the Quote setting the underscores come out as blanks and the & as the initials of the writer:
// "_&>_" and Real Tosser give " RT> ".
TEST_F(ComposeE2E, QuotedReplyIsLinkedCountedAndExported) {
  config += "Quote _&>_\n";
  auto t = start("EchoOne");
  ASSERT_TRUE(shows(*t, "Can you tell me how the reader quotes a reply?"));
  const std::string answered_id = msgid_of("echo1", 2);
  ASSERT_FALSE(answered_id.empty());
  t->keys({"M-q"});
  EXPECT_TRUE(shows(*t, "Real Tosser"));
  form(*t, {"", ""});
  ASSERT_TRUE(shows(*t, " RT> Can you tell me how the reader quotes a reply?"));
  // Moves below the quote, so the answer does not land in front of it.
  t->keys({"C-End"});
  lines(*t, {"By initials, as you see."});
  save(*t);
  EXPECT_TRUE(shows(*t, "   +3"));  // the answered message points at its reply, message 3
  EXPECT_EQ(quit(*t), 2);
  EXPECT_EQ(dir.read("toss.log"), "TEST.ECHO\n");

  ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3, 4}));
  const Stored reply = stored("echo1", 4);
  EXPECT_EQ(reply.to, "Real Tosser");
  EXPECT_EQ(reply.subject, "Question");
  // The links in the files hold file numbers: 2 for the question and 4 for the reply. The "+3" on
  // the screen is the position of 4.msg among 2, 3 and 4.
  EXPECT_EQ(reply.reply_to, 2u);
  EXPECT_EQ(stored("echo1", 2).next_reply, 4u);
  EXPECT_TRUE(has(reply.text, "\x01REPLY: " + answered_id + "\r"));
  EXPECT_TRUE(has(reply.text, " RT> Can you tell me how the reader quotes a reply?\r")) << reply.text;
  EXPECT_TRUE(has(reply.text, "By initials, as you see.\r"));

  const std::string packets = scan_and_read_packets();
  EXPECT_TRUE(has(packets, "\x01MSGID: " + msgid_of("echo1", 4) + "\r\x01REPLY: " + answered_id + "\r"));
  EXPECT_TRUE(has(packets, " RT> Can you tell me how the reader quotes a reply?\r"));
  EXPECT_TRUE(has(packets, "\r--- Tumek/UNX 4.00\r * Origin: Compose test (2:250/100)\r"));
}

// Each message reads in the set its CHRS line names; a reply keeps that
// set, says so, and refuses a character the set lacks.
TEST_F(ComposeE2E, MessagesInTheirOwnCharacterSetsAndAReplyInCp866) {
  const std::string d = dir.path();
  const std::string write = "cd '" + d + "' && crashwrite DIR in FROMNAME 'Real Tosser' FROMADDR 2:250/1 "
                            "AREA OTHER.ECHO ORIGIN 'Far away' PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 TONAME All ";
  // The texts as their writers stored them; crashwrite passes the bytes.
  const std::pair<const char*, std::string> texts[] = {
      {"cp866", "\x01" "CHRS: CP866 2\n\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0\n"},
      {"koi8", "\x01" "CHRS: KOI8-R 2\n\xF0\xD2\xC9\xD7\xC5\xD4 KOI8\n"},
      {"latin1", "\x01" "CHRS: LATIN-1 2\nCaf\xE9 cr\xE8me\n"},
      {"utf8", "\x01" "CHRS: UTF-8 4\n\xE4\xB8\xAD\xE6\x96\x87|wide\nabcd|narrow\nr\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80\n"},
  };
  // The name serves as both the file name and the subject. Each pass writes one message, and a
  // single toss afterwards brings in all four.
  for (const auto& [name, bytes] : texts) {
    dir.write(std::string(name) + ".txt", bytes);
    ASSERT_EQ(std::system((write + "SUBJECT " + name + " TEXT " + name + ".txt >/dev/null 2>&1").c_str()), 0);
  }
  ASSERT_EQ(std::system(("cd '" + d + "' && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(numbers("echo2"), (std::vector<unsigned>{2, 3, 4, 5}));

  auto t = start("EchoTwo");
  EXPECT_TRUE(shows(*t, "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"));
  t->keys({"Right"});
  EXPECT_TRUE(shows(*t, "\u041F\u0440\u0438\u0432\u0435\u0442 KOI8"));
  t->keys({"Right"});
  EXPECT_TRUE(shows(*t, "Caf\u00E9 cr\u00E8me"));
  t->keys({"Right"});
  // Two wide characters take the four columns of "abcd".
  EXPECT_TRUE(shows(*t, "\u4E2D\u6587|wide"));
  EXPECT_TRUE(shows(*t, "abcd|narrow"));
  EXPECT_TRUE(shows(*t, "r\u00E9sum\u00E9 \U0001F600"));
  t->keys({"Left", "Left", "Left"});
  // The reply takes the set of the message on the screen, so the reader must be back on the CP866
  // one before Alt-Q.
  ASSERT_TRUE(shows(*t, "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"));
  t->keys({"M-q"});
  form(*t, {"", ""});
  t->keys({"C-End"});
  t->type("\u041E\u0442\u0432\u0435\u0442");
  t->type("\u00E9");  // CP866 has no e-acute
  EXPECT_TRUE(shows(*t, "Cannot store \"\u00E9\" in CP866"));
  t->type(" \u0434\u0430");
  t->keys({"Enter"});
  save(*t);
  EXPECT_EQ(quit(*t), 2);

  ASSERT_EQ(numbers("echo2"), (std::vector<unsigned>{2, 3, 4, 5, 6}));
  const Stored reply = stored("echo2", 6);
  // The literal is split because a hex escape takes in as many hex digits as follow: unsplit, the
  // C of CHRS would become part of it.
  EXPECT_TRUE(has(reply.text, "\x01" "CHRS: CP866 2\r")) << reply.text;
  // The quoted bytes equal those of the answered message. The mark is " > " because this test sets
  // no Quote line.
  EXPECT_TRUE(has(reply.text, " > \x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0\r")) << reply.text;
  // The refused letter leaves no byte behind: the five letters of the first word are followed
  // directly by the blank typed after it.
  EXPECT_TRUE(has(reply.text, "\x8E\xE2\xA2\xA5\xE2 \xA4\xA0\r")) << reply.text;
}

// Unlike a reply, a follow-up to the note goes to its addressee, All, and not to its writer. With
// UsePID on, the program's name moves to the PID line and the tear line is left bare.
TEST_F(ComposeE2E, FollowUpKeepsTheAddresseeAndCarriesThePid) {
  config += "Switch UsePID on\n";
  auto t = start("EchoOne");
  t->keys({"Right"});
  ASSERT_TRUE(shows(*t, "A note for everybody."));
  t->keys({"M-u"});
  form(*t, {"", ""});
  t->keys({"C-End"});
  lines(*t, {"Following up."});
  save(*t);
  EXPECT_EQ(quit(*t), 2);
  const Stored s = stored("echo1", 4);
  EXPECT_EQ(s.to, "All");
  EXPECT_EQ(s.subject, "Note");
  EXPECT_FALSE(has(s.text, "REPLY:"));  // the note answers nothing, and so does its follow-up
  const std::string packets = scan_and_read_packets();
  EXPECT_TRUE(has(packets, "\x01MSGID: " + msgid_of("echo1", 4) + "\r\x01PID: Tumek/UNX 4\r"));
  EXPECT_TRUE(has(packets, "Following up.\r\r---\r * Origin: Compose test (2:250/100)\r"));
}

// The ID in the REPLY line still ties the answer to its question, but the number links stay zero
// on both sides, since a message number means something only within its own area.
TEST_F(ComposeE2E, ReplyInAnotherAreaLeavesTheAnsweredMessageAlone) {
  auto t = start("EchoOne");
  ASSERT_TRUE(shows(*t, "Question"));
  t->keys({"M-n"});
  ASSERT_TRUE(shows(*t, "Answer In Area"));
  t->type("EchoTwo");
  t->keys({"Enter"});
  form(*t, {"", ""});
  t->keys({"C-End"});
  lines(*t, {"Answered over here."});
  save(*t);
  // After saving, the reader returns to the area the question was read in, not the one the answer
  // went to.
  EXPECT_TRUE(shows(*t, "EchoOne"));
  EXPECT_EQ(quit(*t), 2);
  EXPECT_EQ(dir.read("toss.log"), "OTHER.ECHO\n");
  ASSERT_EQ(numbers("echo2"), (std::vector<unsigned>{2}));
  const Stored s = stored("echo2", 2);
  EXPECT_EQ(s.to, "Real Tosser");
  EXPECT_EQ(s.reply_to, 0u);
  EXPECT_TRUE(has(s.text, "\x01REPLY: " + msgid_of("echo1", 2) + "\r"));
  EXPECT_TRUE(has(s.text, "Answered over here.\r"));
  EXPECT_EQ(stored("echo1", 2).next_reply, 0u);
  EXPECT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3}));
}

// The expected text is traced from the template: %off becomes the first name of the question's
// writer, %ofn his full name, @m the quoted text, and %ffn and %fad the user's first name and
// address.
TEST_F(ComposeE2E, TemplateTokensFrameTheQuote) {
  dir.write("tumek.tpl",
            "; greeting, attribution and signature\n"
            "Hello %off!\n"
            "@qOn %dms %mms %yms %ofn wrote to %otn about \"%osu\":\n"
            "@m\n"
            "@nCheers, %ffn (%fad)\n");
  config += "Template tumek.tpl\n";
  auto t = start("EchoOne");
  ASSERT_TRUE(shows(*t, "Question"));
  t->keys({"M-q"});
  form(*t, {"", ""});
  ASSERT_TRUE(shows(*t, "Hello Real!"));
  save(*t);
  EXPECT_EQ(quit(*t), 2);
  // The date is taken from the tossed file, because crashwrite stamped it when the test ran. Its
  // first 9 characters are day, month and year, as in "16 Dec 26", which is what the three date
  // tokens give when joined by blanks.
  const std::string date = date_field(dir.read("echo1/2.msg")).substr(0, 9);
  const std::string text = stored("echo1", 4).text;
  EXPECT_TRUE(has(text, "Hello Real!\rOn " + date + " Real Tosser wrote to Test User about \"Question\":\r"
                        " > Can you tell me how the reader quotes a reply?\r"))
      << text;
  EXPECT_TRUE(has(text, "Cheers, Test (2:250/100)\r"));
  EXPECT_FALSE(has(text, "greeting"));
}

TEST_F(ComposeE2E, ExternalEditorEditsTheFile) {
  dir.write("ed.sh", "#!/bin/sh\nprintf 'Edited outside.\\n' >> \"$1\"\n");
  // The script needs the execute permission because the configuration names it directly as the
  // editor command.
  fs::permissions(dir.file("ed.sh"), fs::perms::owner_all);
  config += "Editor " + dir.file("ed.sh") + "\n";
  auto t = start("EchoOne");
  ASSERT_TRUE(shows(*t, "Question"));
  t->keys({"M-q"});
  EXPECT_TRUE(shows(*t, " To   :"));
  // The form is filled by hand here: form() ends by waiting for the status line of the built-in
  // editor, which this configuration replaces with the script.
  for (int i = 0; i < 2; ++i) t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  // The count has grown from 2 to 3, so the script has ended and the reply is stored; leaving
  // earlier could interrupt that.
  EXPECT_TRUE(shows(*t, "1 of 3 |"));
  EXPECT_EQ(quit(*t), 2);
  const std::string text = stored("echo1", 4).text;
  EXPECT_TRUE(has(text, " > Can you tell me how the reader quotes a reply?\r")) << text;
  EXPECT_TRUE(has(text, "Edited outside.\r")) << text;
  // Checks that the file handed to the editor was removed. The loop looks at the top directory,
  // where the reader runs, and not into the area directories.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find("tumek.tmp"), std::string::npos) << e.path();
  }
}

}  // namespace
