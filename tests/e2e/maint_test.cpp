// Message maintenance end to end in a real terminal: deleting, moving to a
// Hudson board and copying back, forwarding, and the attribute window, on
// mail a real tosser tossed; the files left are checked byte by byte and
// the tosser scans what was stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;

// Joins two bytes, low one first, so bytes 08 01 give 0x0108. The casts to unsigned char matter: a
// plain char of 0x80 or above may be negative, and its sign bits would flood the result. Both
// bytes must lie inside the string.
unsigned le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The reverse of le16: 250 becomes the bytes fa 00. The braces build a string of exactly two
// characters, so zero bytes are kept. Values above 0xffff lose their upper bits.
std::string word(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

// A length-prefixed field of a Hudson record.
std::string pascal(const std::string& text, size_t width) {
  // The width counts the length byte too, so "All" in 36 bytes is 03, the three letters and 32
  // zeros. Text longer than width - 1 would be cut by the resize while the length byte still gave
  // the full size, so callers must keep it shorter.
  std::string f(1, static_cast<char>(text.size()));
  f += text;
  f.resize(width, '\0');
  return f;
}

// Reads a zero-padded field of a .msg header. With no zero inside the field, find gives npos and
// the whole width is returned.
std::string zfield(const std::string& b, size_t at, size_t width) {
  const std::string f = b.substr(at, width);
  return f.substr(0, f.find('\0'));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bits of the attribute word at offset 186 of a stored .msg file.
constexpr unsigned kPrivate = 0x0001, kSent = 0x0008, kLocal = 0x0100;
// The info file is three words followed by a word per board for 200 boards: 6 + 400 = 406 bytes. A
// header record is 42 bytes of numbers, flags, time and date, then To (36), From (36) and Subject
// (73).
constexpr size_t kHudsonInfoSize = 406, kHudsonHeaderSize = 187;

// Gives each test a private directory with two echo areas filled through the tosser and one empty
// Hudson board. The helpers drive the reader by waiting for a text on screen before sending the
// keys that depend on it; the tests quit the reader before judging most of the files.
class MaintE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp at once and the test body does not run, so machines without the
    // tosser report a skip instead of a failure.
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "crashmail is not installed (make deps)";
    for (const char* d : {"echo1", "echo2", "hudson", "net", "in", "out", "tmp", "bad"}) fs::create_directory(dir.file(d));
    // An empty Hudson base is a full-size info file of zeros beside four empty files.
    dir.write("hudson/msginfo.bbs", std::string(kHudsonInfoSize, '\0'));
    for (const char* f : {"msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs"}) dir.write(std::string("hudson/") + f, "");
    write_tosser_settings();
    // Needs the directories and the settings made above. A fatal assertion inside returns only
    // from the helper, but gtest then leaves the test body out.
    toss_fixture();
    // For a forward of the first message, the two @f lines become "* Forwarded by Test User
    // (2:250/100)" and "* Original from Real Tosser to All in TEST.ECHO"; @m is where the original
    // text goes.
    dir.write("fwd.tpl", "@f* Forwarded by %fna (%fad)\n@f* Original from %ofn to %otn in %oeh\n@m\n");
    dir.write("tumek.cfg",
              "Name \"Test User\"\nAddress 2:250/100\nOrigin Maintenance test\nTemplate fwd.tpl\n"
              "Switch Confirm on\nSwitch SOTEOT off\n"
              "Fido e EchoOne echo1 TEST.ECHO\nFido e EchoTwo echo2 OTHER.ECHO\n"
              "QuickBBS hudson\nQuick e \"Hudson board\" 1 HUDSON.ECHO\n");
  }

  void write_tosser_settings() {
    const std::string d = dir.path();
    // TEST.ECHO and OTHER.ECHO point at the same directories the reader opens as EchoOne and
    // EchoTwo. Both export to 2:250/1.0, so a later SCAN has somewhere to send and an empty result
    // means something.
    dir.write("cm.prefs",
              "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
              "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + d + "/in\"\n"
              "OUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/out\"\nSTATSFILE \"" + d + "/stats\"\nMSG_HIGHWATER\n"
              "AKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\"\n"
              "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n"
              "AREA \"TEST.ECHO\" 2:250/100.0 MSG \"" + d + "/echo1\"\nEXPORT 2:250/1.0\n"
              "AREA \"OTHER.ECHO\" 2:250/100.0 MSG \"" + d + "/echo2\"\nEXPORT 2:250/1.0\n");
  }

  // Three echomail messages from another system, tossed into EchoOne as
  // 2.msg, 3.msg and 4.msg.
  void toss_fixture() {
    const std::string d = dir.path();
    // The common start of the shell command; the loop adds subject and text file. The path stands
    // in single quotes, so it must not contain one itself.
    const std::string write = "cd '" + d + "' && crashwrite DIR in FROMNAME 'Real Tosser' FROMADDR 2:250/1 "
                              "AREA TEST.ECHO ORIGIN 'Far away' PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 TONAME All ";
    for (const char* name : {"First", "Second", "Third"}) {
      // The same t.txt is rewritten on every pass, which works because crashwrite has finished
      // with it before the next pass starts.
      dir.write("t.txt", std::string("The ") + name + " message.\n");
      ASSERT_EQ(std::system((write + "SUBJECT " + name + " TEXT t.txt >/dev/null 2>&1").c_str()), 0);
    }
    ASSERT_EQ(std::system(("cd '" + d + "' && crashmail SETTINGS cm.prefs TOSS >/dev/null 2>&1").c_str()), 0);
    // The tests name files by number, such as 3.msg for the second message, so a different
    // numbering has to stop them here.
    ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{2, 3, 4}));
  }

  std::vector<unsigned> numbers(const std::string& sub) const {
    std::vector<unsigned> out;
    for (const auto& e : fs::directory_iterator(dir.file(sub))) {
      const std::string name = e.path().filename().string();
      // stoul reads the digits and stops at the dot, so "12.msg" gives 12. Files such as lastread
      // are passed over, but a .msg name without leading digits would throw.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(std::stoul(name));
    }
    // Directory iteration has no promised order; sorting lets the tests compare with a plain list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string msg(const std::string& sub, unsigned n) const { return dir.read(sub + "/" + std::to_string(n) + ".msg"); }

  std::unique_ptr<e2e::Tmux> start() {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A failure is recorded and the run goes on.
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
    // Waiting for the picker first keeps the typed name from reaching whatever screen came before
    // it.
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    pick(t, area);
    EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 |"));
  }
  // The move menu's entry `index` (0 move, 1 copy, 2 redirect, 3 forward).
  void move_menu(e2e::Tmux& t, int index, const std::string& prompt, const std::string& area) {
    t.keys({"M-m"});
    EXPECT_TRUE(shows(t, "Forward Message"));
    // The count starts from the first entry, so index 3 takes three presses of Down. The prompt
    // awaited afterwards differs per action and shows that the intended entry was chosen.
    for (int i = 0; i < index; ++i) t.keys({"Down"});
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, prompt));
    pick(t, area);
  }
  int quit(e2e::Tmux& t) {
    // Expects a message on screen: Escape goes to the picker, where Alt-X ends the program. The
    // result is the exit status, which these tests expect to be 0 when no echomail was written and
    // 2 after a forward.
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }

  // As a fixture member it outlives the terminal, which the tests hold in a local variable.
  e2e::TempDir dir;
};

TEST_F(MaintE2E, DeleteThenMoveToAHudsonBoardAndCopyBack) {
  auto t = start();
  enter(*t, "EchoOne");
  ASSERT_TRUE(shows(*t, "1 of 3 |"));
  t->keys({"M-d"});
  ASSERT_TRUE(shows(*t, "Erase Message?"));
  t->keys({"Enter"});  // Yes
  ASSERT_TRUE(shows(*t, "1 of 2 |"));
  EXPECT_TRUE(shows(*t, "The Second message."));
  EXPECT_EQ(numbers("echo1"), (std::vector<unsigned>{3, 4}));
  // Taken before the move, which removes 3.msg. The text starts after the 190-byte header; its
  // closing zero is dropped because the board's text blocks carry lengths instead.
  std::string second = msg("echo1", 3).substr(190);
  ASSERT_EQ(second.back(), '\0');
  second.pop_back();

  move_menu(*t, 0, "Move To Area", "Hudson");  // no second question
  ASSERT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_TRUE(shows(*t, "The Third message."));
  EXPECT_EQ(numbers("echo1"), (std::vector<unsigned>{4}));

  t->keys({"Escape"});
  enter(*t, "Hudson");
  ASSERT_TRUE(shows(*t, "The Second message."));
  move_menu(*t, 1, "Copy To Area", "EchoOne");
  EXPECT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_EQ(quit(*t), 0);  // no echomail written: nothing filed is for the tosser
  // The copy gets the number after the highest one, 5; the freed numbers 2 and 3 are not used
  // again.
  ASSERT_EQ(numbers("echo1"), (std::vector<unsigned>{4, 5}));

  // The board holds the moved message, and only it.
  std::string info = word(0) + word(1) + word(1) + word(1);
  // The words are 0, 1, 1 and then the count of board 1; the resize sets the counts of the other
  // boards to zero.
  info.resize(kHudsonInfoSize, '\0');
  EXPECT_EQ(dir.read("hudson/msginfo.bbs"), info);
  EXPECT_EQ(dir.read("hudson/msgidx.bbs"), word(1) + "\x01");
  EXPECT_EQ(dir.read("hudson/msgtoidx.bbs"), pascal("All", 36));
  const std::string hdr = dir.read("hudson/msghdr.bbs");
  ASSERT_EQ(hdr.size(), kHudsonHeaderSize);
  // In order: number 1, no previous reply, no next reply, a zero word, first text block 0 and one
  // block in all. The text must therefore fit in 255 characters.
  EXPECT_EQ(hdr.substr(0, 12), word(1) + word(0) + word(0) + word(0) + word(0) + word(1));
  EXPECT_EQ(hdr.substr(42), pascal("All", 36) + pascal("Real Tosser", 36) + pascal("Second", 73));
  EXPECT_EQ(hdr[24] & 0x20, 0);     // not marked for export
  EXPECT_EQ(hdr[25] & 0x02, 0x02);  // sent
  // Filed as it was stored: the tosser's control lines and origin.
  const std::string txt = dir.read("hudson/msgtxt.bbs");
  std::string board_text;
  // A block is a length byte and up to 255 characters, and only the counted ones are text. The
  // cast keeps lengths above 127 from turning negative.
  for (size_t at = 0; at + 256 <= txt.size(); at += 256) board_text += txt.substr(at + 1, static_cast<unsigned char>(txt[at]));
  EXPECT_EQ(board_text, second);
  EXPECT_TRUE(has(board_text, "Far away"));

  // The copy back is the same message again, stored as sent.
  const std::string copy = msg("echo1", 5);
  EXPECT_EQ(zfield(copy, 0, 36), "Real Tosser");
  EXPECT_EQ(zfield(copy, 36, 36), "All");
  EXPECT_EQ(zfield(copy, 72, 72), "Second");
  // Masking both bits checks two things at once: sent is set and local is clear. An attribute of
  // 0x0108 would fail.
  EXPECT_EQ(le16(copy, 186) & (kSent | kLocal), kSent);
  EXPECT_EQ(copy.substr(190), second + '\0');

  // The tosser reads the area and sends nothing: filing is not posting.
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && crashmail SETTINGS cm.prefs SCAN >/dev/null 2>&1").c_str()), 0);
  std::string packets;
  if (fs::exists(dir.file("out"))) {
    // Gathers the bytes of every file under the outbound directory, at any depth, so the check
    // does not depend on packet names.
    for (const auto& e : fs::recursive_directory_iterator(dir.file("out"))) {
      if (e.is_regular_file()) packets += e2e::slurp(e.path().string());
    }
  }
  EXPECT_FALSE(has(packets, "The Second message."));
}

TEST_F(MaintE2E, ForwardAndAttributeToggle) {
  auto t = start();
  enter(*t, "EchoOne");
  ASSERT_TRUE(shows(*t, "The First message."));
  move_menu(*t, 3, "Forward To Area", "EchoTwo");
  ASSERT_TRUE(shows(*t, " To   :"));
  t->type("Bob Example");
  t->keys({"Enter", "Enter"});  // the name, the subject as it is
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  // Storing the forward returns to the source area, where the original still counts among three.
  ASSERT_TRUE(shows(*t, "1 of 3 |"));

  // Backspace edits the header; the attribute window is its last field.
  t->keys({"BSpace"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->keys({"Enter", "Enter"});
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->type("p");
  ASSERT_TRUE(shows(*t, "Pvt"));
  t->keys({"Enter"});
  EXPECT_EQ(quit(*t), 2);

  // The first message filed in an empty area becomes 2.msg, not 1.msg.
  ASSERT_EQ(numbers("echo2"), (std::vector<unsigned>{2}));
  const std::string fwd = msg("echo2", 2);
  EXPECT_EQ(zfield(fwd, 0, 36), "Test User");
  EXPECT_EQ(zfield(fwd, 36, 36), "Bob Example");
  EXPECT_EQ(zfield(fwd, 72, 72), "First");
  // One unbroken run fixes the order: template lines, original text, empty line, tear line, new
  // origin. Nothing of the original's own origin line may stand between the text and the tear
  // line.
  EXPECT_TRUE(has(fwd, "\r* Forwarded by Test User (2:250/100)\r* Original from Real Tosser to All in TEST.ECHO\r"
                       "The First message.\r\r--- Tumek/UNX 4.00\r * Origin: Maintenance test (2:250/100)\r"))
      << fwd.substr(190);

  const std::string toggled = msg("echo1", 2);
  // The new bit is in the file and the text has survived the header edit.
  EXPECT_EQ(le16(toggled, 186) & kPrivate, kPrivate);
  EXPECT_TRUE(has(toggled, "The First message."));
}

// A Hudson base whose two boards share one sequence of numbers: board 2
// holds numbers 2, 4 and 5 as its messages 1, 2 and 3. Every command acts
// on the message on screen, never on the one whose number is its position.
class HudsonBoardsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.file("hudson"));
    const struct {
      unsigned board;
      const char* subject;
    } kMessages[] = {{1, "Alpha one"}, {2, "Beta one"}, {1, "Alpha two"}, {2, "Beta two"}, {2, "Beta three"}};
    std::string idx, hdr, txt, toidx;
    unsigned number = 0, counts[2] = {};
    for (const auto& m : kMessages) {
      ++number;
      // Boards count from 1 and the array from 0, so the table may use only boards 1 and 2.
      ++counts[m.board - 1];
      const std::string text = std::string("Text of ") + m.subject + ".\r";
      idx += word(number) + std::string(1, static_cast<char>(m.board));
      // The first text block is worked out before this text is appended. Every text fills exactly
      // one block, so number 4 finds 768 bytes and starts at block 3. The pieces must add up to
      // 187 bytes, with the board byte at offset 26.
      hdr += word(number) + word(0) + word(0) + word(0) + word(static_cast<unsigned>(txt.size() / 256)) + word(1) +
             word(250) + word(100) + word(250) + word(1) + "\x02\x02" + word(0) + std::string(1, '\0') +
             std::string(1, '\x02') + std::string(1, static_cast<char>(m.board)) + pascal("10:00", 6) +
             pascal("12-01-26", 9) + pascal("All", 36) + pascal("Real Sender", 36) + pascal(m.subject, 73);
      txt += pascal(text, 256);
      toidx += pascal("All", 36);
    }
    // With these five messages: lowest 1, highest 5, five in all, two on board 1 and three on
    // board 2.
    std::string info = word(1) + word(number) + word(number) + word(counts[0]) + word(counts[1]);
    info.resize(kHudsonInfoSize, '\0');
    for (const auto& [name, bytes] : {std::pair<const char*, const std::string&>{"msginfo.bbs", info},
                                      {"msgidx.bbs", idx}, {"msghdr.bbs", hdr}, {"msgtxt.bbs", txt},
                                      {"msgtoidx.bbs", toidx}}) {
      dir.write(std::string("hudson/") + name, bytes);
    }
    dir.write("tumek.cfg",
              "Name \"Test User\"\nAddress 2:250/100\nSwitch Confirm on\nQuickBBS hudson\n"
              "Quick e \"Alpha board\" 1 B.ONE\nQuick e \"Beta board\" 2 B.TWO\n");
  }

  std::unique_ptr<e2e::Tmux> start_in(const std::string& area) {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->type(area);
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
    return t;
  }
  // The numbers the index holds, in record order (-1 for a deleted one).
  std::vector<int> index_numbers() const {
    const std::string idx = dir.read("hudson/msgidx.bbs");
    std::vector<int> out;
    // The signed 16-bit cast turns the stored word 0xffff into -1. Records are three bytes, a
    // number and a board, and an incomplete last one is ignored.
    for (size_t at = 0; at + 3 <= idx.size(); at += 3) out.push_back(static_cast<int16_t>(le16(idx, at)));
    return out;
  }
  int quit(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }

  e2e::TempDir dir;
};

TEST_F(HudsonBoardsE2E, ListDeleteOfAMarkedMessage) {
  auto t = start_in("Beta board");
  ASSERT_TRUE(shows(*t, "Text of Beta one."));
  t->keys({"Right"});
  ASSERT_TRUE(shows(*t, "Text of Beta two."));
  t->keys({"M-l"});
  // This subject is not that of the message just open, so seeing it shows that the list has been
  // drawn.
  ASSERT_TRUE(shows(*t, "Beta three"));
  t->keys({"Space", "DC"});
  ASSERT_TRUE(shows(*t, "Erase message?"));
  t->keys({"Enter"});  // Yes
  t->keys({"M-x"});
  EXPECT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
  quit(*t);
  // The marked message is second on its board but has number 4. Its slot becomes -1 and the others
  // stay put; deleting by position would have hit number 2.
  EXPECT_EQ(index_numbers(), (std::vector<int>{1, 2, 3, -1, 5}));
}

TEST_F(HudsonBoardsE2E, MoveToTheOtherBoard) {
  auto t = start_in("Beta board");
  ASSERT_TRUE(shows(*t, "Text of Beta one."));
  t->keys({"M-m"});
  ASSERT_TRUE(shows(*t, "Forward Message"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "Move To Area"));
  t->type("Alpha board");
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "Text of Beta two."));
  EXPECT_TRUE(gone(*t, "could not"));
  quit(*t);
  // The moved message is added at the end as number 6, and its old slot, the second, is marked
  // deleted.
  EXPECT_EQ(index_numbers(), (std::vector<int>{1, -1, 3, 4, 5, 6}));
  const std::string hdr = dir.read("hudson/msghdr.bbs");
  // The old header record stays in the file, so five records become six.
  ASSERT_EQ(hdr.size(), 6 * kHudsonHeaderSize);
  EXPECT_EQ(hdr[5 * kHudsonHeaderSize + 26], 1);  // on board one
  // Subject starts at 42 + 36 + 36 = 114 within the record.
  EXPECT_EQ(hdr.substr(5 * kHudsonHeaderSize + 114), pascal("Beta one", 73));
}

// A reply is linked as Hudson software links it: the answer's previous-reply
// word names the answered number, the answered message's next-reply word
// the answer.
TEST_F(HudsonBoardsE2E, ReplyIsLinkedByStoredNumbers) {
  auto t = start_in("Beta board");
  t->keys({"Right"});
  ASSERT_TRUE(shows(*t, "Text of Beta two."));  // number 4
  t->keys({"M-r"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->keys({"Enter", "Enter"});
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "  Y: 0"));
  t->type("An answer.");
  t->keys({"Enter", "M-s"});
  // Waits for the editor to close; otherwise the Escape sent by quit could land in it.
  EXPECT_TRUE(gone(*t, "  Y: 0"));
  quit(*t);
  EXPECT_EQ(index_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  const std::string hdr = dir.read("hudson/msghdr.bbs");
  ASSERT_EQ(hdr.size(), 6 * kHudsonHeaderSize);
  EXPECT_EQ(le16(hdr, 5 * kHudsonHeaderSize + 2), 4u);  // the answer names number 4
  EXPECT_EQ(le16(hdr, 3 * kHudsonHeaderSize + 4), 6u);  // number 4 names its answer
  // Nothing was deleted, so number 4 is the record at index 3. It answers nothing itself, and its
  // previous-reply word must stay zero.
  EXPECT_EQ(le16(hdr, 3 * kHudsonHeaderSize + 2), 0u);
}

}  // namespace
