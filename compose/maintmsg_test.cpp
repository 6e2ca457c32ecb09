// Moving, copying, redirecting and forwarding between Fido areas and a
// Hudson board, with the areas picked and the header form typed on a fake
// terminal; the files each base leaves are checked byte for byte.
#include "compose/maintmsg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "compose/attrib_window.h"
#include "compose/compose_test_support.h"
#include "core/date.h"
#include "msgbase/jam_check.h"
#include "msgbase/quick.h"
#include "msgbase/squish_check.h"
#include "msgtext/readmail.h"
#include "msgtext/template.h"
#include "reader/msglist.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;
using compose_test::ComposeTest;
using compose_test::fido_message;
using compose_test::kEcho1;
using compose_test::kEcho2;
using compose_test::Stored;
using testing_support::le16;
using testing_support::read_file;
using testing_support::write_file;

// The index that SetUp's push_back gives the board, so it depends on the base fixture leaving four
// areas in front. MovingStoredBytes relies on the same order for its JAM area at 5.
constexpr int kBoard = 4;  // the Hudson board, below ECHO2 in the picker
// Terminal arrow sequences. Both begin with the Escape byte, which matters where one follows a
// typed Escape directly.
const std::string kDown = "\x1b[B", kUp = "\x1b[A";

// Pure ASCII and without a CHRS line, so name_the_set adds nothing and the filed text can be
// compared byte for byte. Its 162 bytes also fit behind one length byte, so the Hudson text takes
// a single block.
const std::string kTossed =
    "\x01MSGID: 2:201/330 12345678\r\x01REPLY: 2:201/330 0000aaaa\rHello all.\rSecond line.\r"
    "\r--- Tosser\r * Origin: Far away (2:201/330)\rSEEN-BY: 201/330 250/100\r\x01PATH: 201/330\r";

// A length-prefixed field padded with zeros. The width counts the length byte: pascal("All", 36)
// is \x03, three letters and 32 zeros. The text must be shorter than the width and at most 255
// bytes, or the length byte no longer matches what follows.
std::string pascal(const std::string& text, size_t width) {
  std::string f(1, static_cast<char>(text.size()));
  f += text;
  f.resize(width, '\0');
  return f;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Kept at namespace scope so that the captureless ask_choice lambda can reach it. It outlives a
// single test, which is why SetUp empties it.
std::vector<std::string> reports;

// The base fixture's areas plus an empty Hudson base with one board, and a question hook that
// answers at once. Tests queue their keys with Type before calling the command, since the command
// runs to its end in that one call.
class Maintenance : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    hudson_ = (root_ / "hudson").string();
    fs::create_directories(hudson_);
    // An info record of zeros beside four empty files is a Hudson base without messages, so the
    // first stored message gets number 1.
    write_file(hudson_ + "/msginfo.bbs", std::string(kHudsonInfoSize, '\0'));
    for (const char* name : {"msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs"}) write_file(hudson_ + "/" + name, "");
    string_vars.quickbbs_path = hudson_;
    MsgArea board;
    board.tag = "BOARD";
    board.description = "BOARD";
    board.base_kind = BASE_HUDSON;
    board.board = 1;
    board.area_flags = AREA_ECHOMAIL;
    board.addr = arealist[0].addr;
    arealist.push_back(board);
    // The count is held apart from the vector, so it has to be set again after each push_back or
    // the two disagree about the new area.
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
    reports.clear();
    // Every question is recorded; "Could not write message!" is given up.
    ask_choice = [](std::string_view, std::string_view text, const std::vector<std::string>&) {
      reports.emplace_back(text);
      return 1;
    };
  }
  void TearDown() override {
    // The Hudson files are closed before the base fixture cleans up and before another SetUp
    // writes them afresh.
    QuickCloseFiles();
    ComposeTest::TearDown();
  }
  std::string hudson(const char* name) const { return read_file(hudson_ + "/" + name); }

  std::string hudson_;
};

// Filing sends nothing: the copy is the stored message (header fields,
// MSGID, REPLY, text, tear and origin lines, SEEN-BY and PATH), stored as
// already sent; a tosser scanning the area exports nothing.
TEST_F(Maintenance, MoveToAHudsonBoardAndCopyBack) {
  // Fido numbers start at 2 in these tests, so position 1 in the area is 2.msg. The second message
  // shows that its neighbour is neither renumbered nor changed by the move.
  put(kEcho1, 2, fido_message("Joe Sender", "All", "Moving day", kTossed));
  put(kEcho1, 3, fido_message("Eve Other", "All", "Stays", "Unrelated.\r"));
  const std::string third = read_file(area_dir(kEcho1) + "/3.msg");
  read(kEcho1, 1);
  // The picker opens on the current area. ECHO2 is one entry down and the board two, then Enter
  // picks it.
  Type(kDown + kDown + "\r");
  move_msg();

  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{3}));
  EXPECT_EQ(read_file(area_dir(kEcho1) + "/3.msg"), third);
  EXPECT_EQ(switch_vars.current_area, kEcho1);
  // Position 1 is now 3.msg: the deleted message left the count, and the reader stays at the same
  // position.
  EXPECT_EQ(CurArea().msg_count, 1u);
  EXPECT_EQ(CurArea().curr_msg, 1u);
  EXPECT_TRUE(reports.empty());

  // Starting from zeros, one stored message raises three words to 1. The first word and the rest
  // of the record stay zero.
  std::string info = le16(0) + le16(1) + le16(1) + le16(1);
  info.resize(kHudsonInfoSize, '\0');
  EXPECT_EQ(hudson("msginfo.bbs"), info);
  // One index entry: the message number as a word, then the board as a byte.
  EXPECT_EQ(hudson("msgidx.bbs"), le16(1) + "\x01");
  EXPECT_EQ(hudson("msgtoidx.bbs"), pascal("All", 36));
  // Message 1 has its text in one block starting at block 0, and the addresses 250/100 and 201/330
  // come over from the Fido header. The addressee is stored before the sender. The time has no
  // seconds, which shows again when the message is copied back.
  const std::string header = le16(1) + le16(0) + le16(0) + le16(0) + le16(0) + le16(1) + le16(250) + le16(100) +
                             le16(201) + le16(330) + "\x02\x02" + le16(0) + std::string(1, '\0') +
                             std::string(1, '\x02') + "\x01" + pascal("02:34", 6) + pascal("01-01-96", 9) +
                             pascal("All", 36) + pascal("Joe Sender", 36) + pascal("Moving day", 73);
  EXPECT_EQ(hudson("msghdr.bbs"), header);  // sent, not marked for export
  // Control lines, tear line, origin and SEEN-BY stay inside the text with their carriage returns;
  // write_filed turned the line feeds from ReadText back into them.
  EXPECT_EQ(hudson("msgtxt.bbs"), pascal(kTossed, kHudsonBlockSize));
  EXPECT_FALSE(arealist[kBoard].is(AREA_WRITTEN));

  // A snapshot of the five files, compared after the copy to show that copying out of the board
  // writes nothing to it.
  const std::string board_files = hudson("msginfo.bbs") + hudson("msgidx.bbs") + hudson("msghdr.bbs") +
                                  hudson("msgtxt.bbs") + hudson("msgtoidx.bbs");
  read(kBoard, 1);
  Type(kUp + kUp + "\r");
  copy_msg();
  // The copy becomes 4.msg, one above the highest number in use; the freed number 2 is not taken
  // again.
  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{3, 4}));
  std::string copy = fido_message("Joe Sender", "All", "Moving day", kTossed);
  // The expected file is the original with three header fields replaced. The date text is 19
  // characters and a zero, filling its 20 bytes at offset 144, and its seconds are 00 because the
  // board kept hours and minutes only.
  copy.replace(144, 20, std::string("01 Jan 96  02:34:00") + '\0');
  DosStamp stamp;
  timet_to_char(parsedate("01 Jan 96  02:34:00"), stamp);
  // The same moment as a four-byte DOS stamp at offset 176. The attribute word at 186 then holds
  // the sent bit alone, added by prepare_filed.
  copy.replace(176, 4, std::string(stamp.begin(), stamp.end()));
  copy.replace(186, 2, le16(ATTR_SENT));
  EXPECT_EQ(read_file(area_dir(kEcho1) + "/4.msg"), copy);
  EXPECT_FALSE(arealist[kEcho1].is(AREA_WRITTEN));
  EXPECT_EQ(hudson("msginfo.bbs") + hudson("msgidx.bbs") + hudson("msghdr.bbs") + hudson("msgtxt.bbs") +
                hudson("msgtoidx.bbs"),
            board_files);
  EXPECT_EQ(switch_vars.current_area, kBoard);
  EXPECT_TRUE(reports.empty());

  // The tosser scans the Fido area and sends nothing.
  if (!testing_support::have_tosser()) GTEST_SKIP() << "crashmail is not installed";
  const std::string cm = (root_ / "cm").string();
  for (const char* d : {"in", "out", "tmp"}) fs::create_directories(cm + "/" + d);
  // The area is exported to 2:250/200, so a message there that still counted as unsent would end
  // up in the outbound directory. That makes the search at the end a real test of the sent mark.
  std::ofstream(cm + "/prefs") << "SYSOP \"Test Sysop\"\nLOGFILE \"" << cm << "/log\"\nLOGLEVEL 1\n"
                               << "INBOUND \"" << cm << "/in\"\nOUTBOUND \"" << cm << "/out\"\n"
                               << "TEMPDIR \"" << cm << "/tmp\"\nCREATEPKTDIR \"" << cm << "/tmp\"\n"
                               << "PACKETDIR \"" << cm << "/out\"\nSTATSFILE \"" << cm << "/stats\"\n"
                               << "MSG_HIGHWATER\nAKA 2:250/100.0\nDOMAIN \"fidonet\"\nNODE 2:250/200.0 \"\" \"\"\n"
                               << "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" << area_dir(compose_test::kNetmail)
                               << "\"\nAREA \"TEST.ECHO\" 2:250/100.0 MSG \"" << area_dir(kEcho1)
                               << "\"\nEXPORT 2:250/200\n";
  set_area(compose_test::kLocal);  // the reader leaves ECHO1 alone while the tosser works
  testing_support::run_quietly("crashmail SETTINGS " + cm + "/prefs SCAN");
  EXPECT_EQ(read_file(area_dir(kEcho1) + "/4.msg"), copy);
  // grep returns 0 on a match, so a non-zero result means the text was not found under out. The -a
  // option makes it search packets as if they were text.
  EXPECT_NE(std::system(("grep -rqa 'Hello all.' " + cm + "/out").c_str()), 0);
}

// A directory nothing can be created in while the object lives.
class ClosedDirectory {
 public:
  // An ordinary user is stopped by mode 0500. Root ignores permission bits, so there the immutable
  // flag has to do it. The flag member is constructed before this body runs, so its result can be
  // asked for here.
  explicit ClosedDirectory(const std::string& dir) : dir_(dir), immutable_(dir) {
    if (geteuid() != 0) works_ = chmod(dir.c_str(), 0500) == 0;
    else works_ = immutable_.works();
  }
  ~ClosedDirectory() {
    // Write permission comes back so that the directory can be used and removed after the test.
    if (geteuid() != 0) chmod(dir_.c_str(), 0700);
  }
  // Neither method works on every system or file system, so a test asks this first and skips
  // itself when the directory is still open.
  bool works() const { return works_; }

 private:
  std::string dir_;
  testing_support::Immutable immutable_;
  bool works_ = false;
};

TEST_F(Maintenance, MoveOfAMessageWithNamesInCp866) {
  // The header bytes are CP866 like the text, and the CHRS line already says so; name_the_set
  // returns at that line and adds no second one. The literal is split after \x01 because C is a
  // hex digit and would be read as part of the escape.
  put(kEcho1, 2, fido_message("\x8F\xF1\xE2\xE0", "All", "\x92\xA5\xAC\xA0", "\x01" "CHRS: CP866 2\r\x8F\xE0\xA8\xA2\xA5\xE2\r"));
  read(kEcho1, 1);
  Type(kDown + "\r");  // ECHO2
  move_msg();
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{}));
  ASSERT_EQ(numbers(kEcho2).size(), 1u);
  const Stored copy = stored(kEcho2, numbers(kEcho2)[0]);
  EXPECT_EQ(copy.from, "\x8F\xF1\xE2\xE0");
  EXPECT_EQ(copy.subject, "\x92\xA5\xAC\xA0");
}

// Messages with bytes their set does not define: moved or copied, every
// base gets the names, subject and text as they were stored, byte for byte.
class MovingStoredBytes : public Maintenance {
 protected:
  void SetUp() override {
    Maintenance::SetUp();
    fs::create_directories(root_ / "jam");
    MsgArea jam;
    jam.tag = "JAMECHO";
    jam.description = "JAMECHO";
    // A base name without an extension. Only the directory is made here, so the first message
    // stored has to create the base files.
    jam.path = (root_ / "jam" / "base").string();
    jam.base_kind = BASE_JAM;
    jam.area_flags = AREA_ECHOMAIL;
    jam.addr = arealist[0].addr;
    arealist.push_back(jam);
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
  }
};

TEST_F(MovingStoredBytes, UndefinedBytesSurviveInEveryBase) {
  constexpr int kJam = 5;
  const struct {
    // The CHRS line is kept apart from the body because JAM stores it outside the text, where it
    // is compared alone.
    const char* what;
    std::string from, subject, chrs, body;
  } kMessages[] = {
      {"broken UTF-8", "J\xC3\xBCrgen", "Gr\xC3\xBC\xC3" "e \xFF", "\x01" "CHRS: UTF-8 4\r",
       "Broken \xC3( and \xFF.\rCut \xE2\x82\rWhole \xE2\x82\xAC.\r"},
      {"CP1252 gaps", "Ren\xE9 \x81", "Price \x80 5 \x8D", "\x01" "CHRS: cp1252 2\r",
       "Undefined \x81\x8D\x8F\x90\x9D here.\rEuro \x80.\r"},
  };
  // Separate from the SEEN-BY and PATH lines for the same reason: JAM keeps tear and origin lines
  // in the text but moves those two out of it.
  const std::string trailer = "\r--- Tosser\r * Origin: Far away (2:201/330)\r";
  for (const auto& m : kMessages) {
    SCOPED_TRACE(m.what);
    const std::string tossed = m.chrs + "\x01MSGID: 2:201/330 12345678\r" + m.body + trailer +
                               "SEEN-BY: 201/330 250/100\r\x01PATH: 201/330\r";

    // Moved to another Fido area.
    fs::remove_all(area_dir(kEcho2));
    // Emptied on both passes of the loop, so that the single file found below is this pass's copy.
    fs::create_directories(area_dir(kEcho2));
    put(kEcho1, 2, fido_message(m.from, "All", m.subject, tossed));
    read(kEcho1, 1);
    Type(kDown + "\r");
    move_msg();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
    EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{});
    ASSERT_EQ(numbers(kEcho2).size(), 1u);
    const Stored fido = stored(kEcho2, numbers(kEcho2)[0]);
    EXPECT_EQ(fido.from, m.from);
    EXPECT_EQ(fido.subject, m.subject);
    // The text already names its set, so nothing is put in front, and bytes that do not decode
    // must come through without being replaced.
    EXPECT_EQ(fido.text, tossed);

    // Moved to a Hudson board.
    for (const char* name : {"msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs"}) write_file(hudson_ + "/" + name, "");
    // The counters are reset together with the emptied files; otherwise the info record would
    // still count the message of the pass before.
    write_file(hudson_ + "/msginfo.bbs", std::string(kHudsonInfoSize, '\0'));
    put(kEcho1, 2, fido_message(m.from, "All", m.subject, tossed));
    read(kEcho1, 1);
    Type(kDown + kDown + "\r");
    move_msg();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
    EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{});
    // The three name fields lie next to each other in the header, so one search checks their
    // order, padding and bytes at once.
    EXPECT_TRUE(contains(hudson("msghdr.bbs"), pascal("All", 36) + pascal(m.from, 36) + pascal(m.subject, 73)));
    EXPECT_EQ(hudson("msgtxt.bbs"), pascal(tossed, kHudsonBlockSize));

    // Copied into a JAM area: the set's line is a control subfield there.
    fs::remove_all(root_ / "jam");
    fs::create_directories(root_ / "jam");
    put(kEcho1, 2, fido_message(m.from, "All", m.subject, tossed));
    read(kEcho1, 1);
    Type(kDown + kDown + kDown + "\r");
    copy_msg();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
    EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{2});
    const jam_check::Base jam = jam_check::read(*arealist[kJam].path);
    ASSERT_EQ(jam.msgs.size(), 1u);
    const jam_check::Msg& copy = jam.msgs.begin()->second;
    // JAM subfields are identified by number: 2 is the sender, 6 the subject, 4 the MSGID, 2000 a
    // control line without a type of its own, and 2001 the SEEN-BY list.
    EXPECT_EQ(copy.one(2), m.from);
    EXPECT_EQ(copy.one(6), m.subject);
    // The subfield holds the line without its leading \x01 and its carriage return: 15 bytes of
    // the UTF-8 line become the 13 of "CHRS: UTF-8 4".
    EXPECT_EQ(copy.one(2000), m.chrs.substr(1, m.chrs.size() - 2));
    EXPECT_EQ(copy.one(4), "2:201/330 12345678");
    EXPECT_EQ(copy.one(2001), "201/330 250/100");
    EXPECT_EQ(copy.text, m.body + trailer);
    // A copy leaves the original behind. It is removed so that position 1 is the new message on
    // the next pass.
    fs::remove(area_dir(kEcho1) + "/2.msg");
  }
}

// Into a Squish area: the control lines become the frame's control
// information, the rest its text, byte for byte; the first message makes
// the base.
TEST_F(MovingStoredBytes, CopiedIntoASquishArea) {
  // Starts from the JAM area to take over its flags and address; only the name, path and kind
  // differ. It lands at index 6, four entries below ECHO1 in the picker.
  MsgArea squish = arealist[5];
  squish.tag = squish.description = "SQUISHECHO";
  squish.path = (root_ / "sq").string();
  squish.base_kind = BASE_SQUISH;
  arealist.push_back(squish);
  switch_vars.area_count = static_cast<int32_t>(arealist.size());
  const std::string body = "Undefined \x81\x8D\x8F\x90\x9D here.\rEuro \x80.\r";
  put(kEcho1, 2, fido_message("Ren\xE9 \x81", "All", "Price \x80 5 \x8D",
                              "\x01" "CHRS: cp1252 2\r\x01MSGID: 2:201/330 12345678\r" + body +
                                  "\r--- Tosser\r * Origin: Far away (2:201/330)\rSEEN-BY: 201/330 250/100\r"));
  read(kEcho1, 1);
  Type(kDown + kDown + kDown + kDown + "\r");
  copy_msg();
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
  const squish_check::Base b = squish_check::read(*arealist[6].path);
  EXPECT_TRUE(b.chain_ok);
  EXPECT_TRUE(b.tiled);
  ASSERT_EQ(b.chain.size(), 1u);
  const squish_check::Msg& copy = b.chain[0];
  EXPECT_EQ(copy.from, "Ren\xE9 \x81");
  EXPECT_EQ(copy.subject, "Price \x80 5 \x8D");
  // Filed as stored: the author's MSGID, tear and origin lines stay, and the
  // copy is marked sent so that no tosser sends it again.
  EXPECT_EQ(copy.control, "\x01" "CHRS: cp1252 2\x01MSGID: 2:201/330 12345678") << copy.control;
  EXPECT_EQ(copy.text, body + "\r--- Tosser\r * Origin: Far away (2:201/330)\rSEEN-BY: 201/330 250/100\r");
  // Both bits have to be set, so the masked value is compared with the mask itself and not with
  // zero.
  EXPECT_EQ(copy.attr & 0x00020008u, 0x00020008u);
}

// A text read in its area's set takes a line that names the set along.
TEST_F(MovingStoredBytes, TextInTheAreasSetIsStoredWithALineThatNamesIt) {
  // The text has no CHRS line, so its bytes mean something only through this setting, and ECHO2
  // does not share it.
  arealist[kEcho1].charset = "CP866";
  const std::string body = "\x8F\xE0\xA8\xA2\xA5\xE2 \x8D\xA0\xE1\xE2\xEF.\r";
  put(kEcho1, 2, fido_message("\x8F\xF1\xE2\xE0", "All", "Tab\there", "Tab\there.\r" + body));
  // Display settings that could change how the text is read for the screen. The filed copy must
  // still hold the raw tab.
  switch_vars.expand_tabs = 1;
  switch_vars.ShowNotes = 1;
  read(kEcho1, 1);
  Type(kDown + "\r");
  move_msg();
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
  ASSERT_EQ(numbers(kEcho2).size(), 1u);
  const Stored copy = stored(kEcho2, numbers(kEcho2)[0]);
  EXPECT_EQ(copy.from, "\x8F\xF1\xE2\xE0");
  EXPECT_EQ(copy.subject, "Tab\there");
  // The added line comes first, ending in a carriage return like the others, and the text behind
  // it is unchanged.
  EXPECT_EQ(copy.text, "\x01" "CHRS: CP866 2\rTab\there.\r" + body);
}

TEST_F(Maintenance, MoveWhoseCopyFailsKeepsTheOriginal) {
  put(kEcho1, 2, fido_message("Joe Sender", "All", "Moving day", kTossed));
  const std::string original = read_file(area_dir(kEcho1) + "/2.msg");
  read(kEcho1, 1);
  {
    // Lives only in this block, so the directory is open again before the results are read.
    ClosedDirectory closed(area_dir(kEcho2));
    if (!closed.works()) GTEST_SKIP() << "cannot close a directory here";
    // The picker, then Ok to the box that says the last-read position of
    // ECHO2 cannot be saved either.
    Type(kDown + "\r" + "\r");
    move_msg();
  }
  EXPECT_EQ(numbers(kEcho2), std::vector<unsigned>{});
  EXPECT_EQ(read_file(area_dir(kEcho1) + "/2.msg"), original);
  // The order shows the path taken: the write fails, the recorded answer gives up the retry,
  // store_copy returns false, and move_msg reports without reaching the delete.
  EXPECT_EQ(reports, (std::vector<std::string>{"Could not write message: permission denied (" + area_dir(kEcho2) + ")",
                                               "The copy could not be stored; the message was not moved"}));
  EXPECT_EQ(switch_vars.current_area, kEcho1);
  EXPECT_EQ(CurArea().msg_count, 1u);
}

TEST_F(Maintenance, MoveWhoseDeleteFailsKeepsBothAndSaysSo) {
  put(kEcho1, 2, fido_message("Joe Sender", "All", "Moving day", kTossed));
  const std::string original = read_file(area_dir(kEcho1) + "/2.msg");
  read(kEcho1, 1);
  {
    // Locks the one file and not its directory, so the copy into ECHO2 succeeds and only the
    // delete that follows can fail.
    testing_support::Immutable locked(area_dir(kEcho1) + "/2.msg");
    if (!locked.works()) GTEST_SKIP() << "needs root for the immutable flag";
    Type(kDown + "\r");
    move_msg();
  }
  EXPECT_EQ(read_file(area_dir(kEcho1) + "/2.msg"), original);
  ASSERT_EQ(numbers(kEcho2), std::vector<unsigned>{2});
  EXPECT_EQ(stored(kEcho2, 2).text, kTossed);
  EXPECT_EQ(reports, std::vector<std::string>{"Message copied, but the original could not be deleted"});
  EXPECT_EQ(CurArea().msg_count, 1u);
}

TEST_F(Maintenance, DeleteCommandReportsAFailure) {
  put(kEcho1, 2, fido_message("Joe Sender", "All", "One", "One.\r"));
  put(kEcho1, 3, fido_message("Joe Sender", "All", "Two", "Two.\r"));
  read(kEcho1, 1);
  {
    testing_support::Undeletable locked(area_dir(kEcho1) + "/2.msg");
    if (!locked.works()) GTEST_SKIP() << "cannot make a file undeletable here";
    deletemsg();
  }
  EXPECT_EQ(reports, std::vector<std::string>{"Could not delete the message; it stays in the area"});
  EXPECT_EQ(numbers(kEcho1), (std::vector<unsigned>{2, 3}));
  deletemsg();  // the reader's message was dropped: it is read again first
  EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{3});
  // The position is unchanged, but it now means 3.msg, which moved up when 2.msg went.
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

// Areas whose stored numbers are not the messages' positions: a Hudson
// board interleaved with another board of the base, a Fido area and a JAM
// base whose first message was deleted. Each holds "One", "Two", "Three".
class NumbersNotPositions : public MovingStoredBytes {
 protected:
  // These must match the order of the push_backs: the board at 4, JAM at 5, then the second board
  // at 6.
  static constexpr int kJam = 5, kOtherBoard = 6;
  void SetUp() override {
    MovingStoredBytes::SetUp();
    // Shares the first board's files and differs in the board number, so both boards draw message
    // numbers from one sequence.
    MsgArea other = arealist[kBoard];
    other.tag = other.description = "BOARD2";
    other.board = 2;
    arealist.push_back(other);
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
    // Takes the first number in the Fido and JAM areas and is deleted below, which leaves the
    // later messages one number ahead of their positions.
    for (int area : {int{kEcho1}, kJam}) store_new(area, "Gone");
    for (const char* subject : {"One", "Two", "Three"}) {
      // Stored before each of the board's messages, this takes the odd numbers: "One", "Two" and
      // "Three" get 2, 4 and 6. Position 2 is therefore number 4, while number 2 is "One". In
      // ECHO1, "Two" is likewise 4.msg at position 2.
      store_new(kOtherBoard, "Other");
      for (int area : {int{kEcho1}, kBoard, kJam}) store_new(area, subject);
    }
    for (int area : {int{kEcho1}, kJam}) {
      enter(area);
      // Delete takes a stored number and not a position, hence the conversion. It is the same step
      // move_msg makes in the other direction with UidToMsgn.
      ASSERT_EQ(CurBase().Delete(CurBase().MsgnToUid(1)), 1);
    }
    for (int area : {int{kEcho1}, kBoard, kJam}) {
      enter(area);
      ASSERT_EQ(subjects(area), (std::vector<std::string>{"One", "Two", "Three"}));
      // Guards the fixture itself: if position and number agreed here, a command that mixed them
      // up would still pass.
      ASSERT_NE(CurBase().MsgnToUid(2), 2u) << area;
    }
    // With Confirm off the delete commands go ahead without asking.
    switch_vars.Confirm = 0;
  }
  // Writes in the order a base expects, as write_filed does: header, text pieces, an empty
  // optional to end the text, then MsgClose. A failed ASSERT leaves only this helper, not the
  // calling SetUp.
  void store_new(int area, const std::string& subject) {
    enter(area);
    MessageRecord msg;
    clearmsg(msg);
    msg.flags = MSG_NEW;
    msg.from_name = "Joe Sender";
    msg.to_name = "All";
    msg.subject = subject;
    ASSERT_EQ(CurBase().WriteHeader(msg, WR_WITH_TEXT), kWriteOk);
    ASSERT_EQ(CurBase().WriteText(subject + "\r"), kWriteOk);
    ASSERT_EQ(CurBase().WriteText(std::nullopt), kWriteOk);
    CurBase().MsgClose();
  }
  std::vector<std::string> subjects(int area) {
    enter(area);
    std::vector<std::string> out;
    for (uint32_t n = 1; n <= CurArea().msg_count; ++n) {
      MessagePtr h = CurBase().ReadHeader(n, RD_HEADER_ONLY);
      // A header that cannot be read becomes a visible entry, so the comparison fails with a
      // readable list instead of a crash on a null pointer.
      out.push_back(h ? h->subject.value_or("") : "(unreadable)");
    }
    return out;
  }
  // The picker's keys from the current area to `target`.
  static std::string pick(int from, int target) {
    // At most one of the two loops runs. From the board (4) to JAM (5) gives one Down; from JAM
    // back to ECHO1 (2) gives three Ups; Enter follows in both cases.
    std::string keys;
    for (int i = from; i < target; ++i) keys += kDown;
    for (int i = target; i < from; ++i) keys += kUp;
    return keys + "\r";
  }
};

// Move, copy, delete and the list's delete act on message 2 of each area
// (and a move or copy stores into the next kind of base), never on the
// message whose number is 2.
TEST_F(NumbersNotPositions, EveryCommandActsOnTheMessageShown) {
  // A ring in which each kind of base is the source once and the target once.
  const struct {
    int area, target;
  } kAreas[] = {{kEcho1, kBoard}, {kBoard, kJam}, {kJam, kEcho1}};
  enum Command { kMove, kCopy, kDelete, kListDelete };
  // Filing appends, so a moved or copied "Two" comes after the target's own three messages.
  const std::vector<std::string> kept = {"One", "Two", "Three"}, left = {"One", "Three"},
                                 added = {"One", "Two", "Three", "Two"};
  for (const auto& a : kAreas) {
    for (Command command : {kMove, kCopy, kDelete, kListDelete}) {
      SCOPED_TRACE(std::to_string(a.area) + " command " + std::to_string(command));
      // The fixture is rebuilt by hand for each of the twelve combinations, because a command
      // changes the areas the next one starts from. The framework's own SetUp and TearDown still
      // pair up around the whole loop.
      TearDown();
      // SetUp creates files but does not clear old ones, so what the previous round left is
      // removed first.
      for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
      SetUp();
      read(a.area, 2);
      switch (command) {
        case kMove: Type(pick(a.area, a.target)); move_msg(); break;
        case kCopy: Type(pick(a.area, a.target)); copy_msg(); break;
        case kDelete: deletemsg(); break;
        // Works through the message list instead of the reader: \x1b[3~ is the terminal's Delete
        // key, and the keys after it end the list.
        case kListDelete: Type(" " + std::string("\x1b[3~") + "\x1bx"); do_list(); break;
      }
      EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
      EXPECT_EQ(subjects(a.area), command == kCopy ? kept : left);
      const bool filed = command == kMove || command == kCopy;
      EXPECT_EQ(subjects(a.target), filed ? added : kept);
      // The second board lies in the same files as the first, so a wrong number there would show
      // up here.
      EXPECT_EQ(subjects(kOtherBoard), (std::vector<std::string>{"Other", "Other", "Other"}));
    }
  }
}

class SendingOn : public Maintenance {
 protected:
  void SetUp() override {
    Maintenance::SetUp();
    const std::string tpl = dir_.file("forward.tpl");
    // The template's line prefixes choose by action: @f lines come out in a forward, @r lines in a
    // redirect, and the @n line in neither. @m is where the message text goes.
    write_file(tpl,
               "@f* Forwarded by %fna (%fad)\n@f* Originally from %ofn (%ooa) to %otn in %oeh\n"
               "@r* Redirected by %una\n@nNever in a forward or redirect\n@m\n");
    templates = {tpl};
    put(kEcho1, 2, fido_message("Joe Sender", "All", "News", kTossed));
  }
};

TEST_F(SendingOn, ForwardIsANewMessageFromTheUserWithTheForwardedLines) {
  read(kEcho1, 1);
  // The To field starts empty because prepare_forward resets the name, so the typed name is all it
  // holds. The subject is carried over and accepted with Enter.
  Type(kDown + "\r" + "Bob Example\r\r\r");  // ECHO2; To name, subject, attributes
  forward_msg();
  ASSERT_EQ(numbers(kEcho2), std::vector<unsigned>{2});
  const Stored s = stored(kEcho2, 2);
  EXPECT_EQ(s.from, "Ann Reader");
  EXPECT_EQ(s.to, "Bob Example");
  EXPECT_EQ(s.subject, "News");
  EXPECT_EQ(s.orig_net, 250u);
  EXPECT_EQ(s.orig_node, 100u);
  // Exact equality: make_new_here cleared the original's attributes, and nothing but the local bit
  // is set for the new message.
  EXPECT_EQ(s.attrib, ATTR_LOCAL);
  EXPECT_TRUE(contains(s.text, "\r* Forwarded by Ann Reader (2:250/100)\r"
                               "* Originally from Joe Sender (2:201/330) to All in ECHO1\r"
                               "Hello all.\rSecond line.\r"));
  EXPECT_FALSE(contains(s.text, "Never"));
  EXPECT_FALSE(contains(s.text, "12345678"));  // a MSGID of its own
  EXPECT_TRUE(contains(s.text, "\x01MSGID: 2:250/100 "));
  EXPECT_FALSE(contains(s.text, "REPLY"));  // another echo
  EXPECT_TRUE(contains(s.text, " * Origin: Test origin (2:250/100)\r"));
  EXPECT_FALSE(contains(s.text, "Far away"));
  EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{2});  // the original stays
  EXPECT_EQ(switch_vars.current_area, kEcho1);
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

TEST_F(SendingOn, ForwardInTheSameEchoKeepsTheReplyValue) {
  read(kEcho1, 1);
  // Enter at once picks the entry the picker opens on, the current area. drop_foreign_reply keeps
  // the REPLY value there because the area is the same and is not netmail.
  Type("\rBob Example\r\r\r");
  forward_msg();
  ASSERT_EQ(numbers(kEcho1), (std::vector<unsigned>{2, 3}));
  EXPECT_TRUE(contains(stored(kEcho1, 3).text, "\x01REPLY: 2:201/330 0000aaaa\r"));
}

TEST_F(SendingOn, RedirectKeepsTheFirstSender) {
  read(kEcho1, 1);
  Type(kDown + "\r" + "Carl Next\r\r\r");
  redirect_msg();
  ASSERT_EQ(numbers(kEcho2), std::vector<unsigned>{2});
  const Stored s = stored(kEcho2, 2);
  EXPECT_EQ(s.from, "Joe Sender");
  EXPECT_EQ(s.to, "Carl Next");
  // prepare_redirect leaves the sender's name and address alone, so the origin is still 201/330; a
  // forward would carry the area's 250/100.
  EXPECT_EQ(s.orig_net, 201u);
  EXPECT_EQ(s.orig_node, 330u);
  EXPECT_TRUE(contains(s.text, "\r* Redirected by Ann Reader\rHello all.\rSecond line.\r"));
  EXPECT_FALSE(contains(s.text, "Forwarded"));
  EXPECT_FALSE(contains(s.text, "12345678"));
  EXPECT_FALSE(contains(s.text, "REPLY"));
}

TEST_F(SendingOn, EscAndNoToCancelStoresWithoutReturningToTheForm) {
  // Makes confirm ask its question. With Confirm off, Esc in the form cancels at once, as the next
  // test shows.
  switch_vars.Confirm = 1;
  read(kEcho1, 1);
  // Esc in the subject (the Escape that begins Down ends it at once), Down
  // to No in "Cancel?".
  Type(kDown + "\r" + "Bob Example\r" + "\x1b" + kDown + "\r");
  forward_msg();
  ASSERT_EQ(numbers(kEcho2), std::vector<unsigned>{2});
  // The name typed before Esc is stored: answering no keeps the form's contents so far.
  EXPECT_EQ(stored(kEcho2, 2).to, "Bob Example");
  EXPECT_TRUE(contains(stored(kEcho2, 2).text, "\r* Forwarded by Ann Reader (2:250/100)\r"));
  EXPECT_EQ(switch_vars.current_area, kEcho1);
}

TEST_F(SendingOn, CancelledFormOrPickerStoresNothing) {
  read(kEcho1, 1);
  Type(kDown + "\r" + "\x1b");  // Esc in the form; Confirm is off, so it cancels
  forward_msg();
  // The first action took the reader's message and dropped it, so it is read again to start the
  // second as the reader would. Leaving the picker sets tumekerr, and send_on returns before it
  // takes the message.
  message = readmsg(1);
  Type("\x1b");  // Esc in the picker
  redirect_msg();
  EXPECT_EQ(numbers(kEcho2), std::vector<unsigned>{});
  EXPECT_EQ(numbers(kEcho1), std::vector<unsigned>{2});
  EXPECT_EQ(switch_vars.current_area, kEcho1);
}

TEST_F(Maintenance, AttributeWindowTogglesUntilAnEndKey) {
  MessageRecord msg;
  msg.attrib = ATTR_IN_TRANSIT | ATTR_LOCAL;
  // Letters toggle attributes in either case, x changes nothing and leaves the window open, and Up
  // ends it. The return value is the ending key, here Up's scan code 0x48 in the high byte.
  Type("pKx" + kUp);
  EXPECT_EQ(ChangeAttrib(msg), 0x4800);
  EXPECT_EQ(msg.attrib, ATTR_IN_TRANSIT | ATTR_LOCAL | ATTR_PRIVATE | ATTR_KILL_SENT);
  EXPECT_TRUE(contains(io.output, " Message Attributes "));
  EXPECT_TRUE(contains(io.output, "Local               <Alt-L>   Zap all attribs     <Alt-Z>"));
  Type("z\r");
  EXPECT_EQ(ChangeAttrib(msg), 13);
  // Zapping clears the local, private and kill-sent bits but keeps in-transit.
  EXPECT_EQ(msg.attrib, ATTR_IN_TRANSIT);
  // The window has to restore the screen beneath it, so none of the 24 rows may still show its
  // title.
  for (int row = 0; row < 24; ++row) EXPECT_FALSE(contains(Row(row), "Message Attributes")) << row;
}

}  // namespace
}  // namespace tumek
