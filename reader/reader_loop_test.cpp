// The event loop over a small Fido area, driven with typed keys.
#include "reader/reader_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/area.h"
#include "config/settings.h"
#include "help/help.h"
#include "msgbase/msgrec.h"
#include "msgtext/ask.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/navigation.h"
#include "reader/seams.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;

class ReaderLoop : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = fs::temp_directory_path() / ("tumek-reader-loop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (int i = 1; i <= 3; ++i) {
      std::string m(190, '\0');
      m.replace(0, 6, "Sender");
      m.replace(72, 9, "Subject " + std::to_string(i));
      std::ofstream(dir_ / (std::to_string(i) + ".msg"), std::ios::binary)
          << m << "Text of message " << i << "\r" << '\0';
    }
    fs::create_directories(dir_ / "empty");
    InitVars();
    string_vars.lastread_file = "lastread";
    switch_vars.Confirm = 0;
    arealist.clear();
    for (const fs::path& p : {dir_, dir_ / "empty"}) {
      MsgArea a;
      a.description = p.filename().string();
      a.path = p.string();
      a.area_flags = AREA_LOCAL;
      arealist.push_back(a);
    }
    switch_vars.current_area = 0;
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
    init_reader_keys();
    set_area(0);
    SetupArea();
  }
  void TearDown() override {
    close_current_area();
    message.reset();
    hMnScr = nullptr;
    arealist.clear();
    ScreenTest::TearDown();
    fs::remove_all(dir_);
  }
  // Types the keys, then runs one pass of the event loop per key event.
  void pass(const std::string& keys) {
    Type(keys);
    reader_event_pass();
  }
  MsgArea& area() { return CurArea(); }
  fs::path dir_;
};

TEST_F(ReaderLoop, EnterReadsTheNextMessageAndStopsAtTheLast) {
  reader_enter_area();
  EXPECT_EQ(area().curr_msg, 1u);
  pass("\r");
  ASSERT_TRUE(message);
  EXPECT_EQ(area().curr_msg, 2u);
  EXPECT_EQ(message->subject, "Subject 2");
  pass("\r");
  const MessageRecord* last = message.get();
  pass("\r");  // on the last message: nothing moves, nothing is read again
  EXPECT_EQ(area().curr_msg, 3u);
  EXPECT_EQ(message.get(), last);
}

TEST_F(ReaderLoop, MailTossedInWhileReadingAppearsAtTheEnd) {
  reader_enter_area();
  pass("\r");
  pass("\r");
  ASSERT_EQ(area().curr_msg, 3u);
  std::string m(190, '\0');
  m.replace(72, 9, "Subject 9");
  std::ofstream(dir_ / "9.msg", std::ios::binary) << m << "Tossed\r" << '\0';
  pass("\r");
  EXPECT_EQ(area().msg_count, 4u);
  EXPECT_EQ(area().curr_msg, 4u);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->subject, "Subject 9");
}

TEST_F(ReaderLoop, MessageDeletedUnderTheReaderIsSkipped) {
  switch_vars.StatBar = 1;
  reader_enter_area();
  fs::remove(dir_ / "2.msg");
  pass("\r");
  EXPECT_EQ(area().msg_count, 2u);
  EXPECT_EQ(area().curr_msg, 2u);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->subject, "Subject 3");
  pass("a");  // draws it
  EXPECT_EQ(Row(23, 19, 27), "2 of 2 | ");

  // The last one goes too: the one before it is shown.
  fs::remove(dir_ / "3.msg");
  pass("\x1b[D");
  pass("\r");
  EXPECT_EQ(area().msg_count, 1u);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->subject, "Subject 1");
}

TEST_F(ReaderLoop, UnsavedLastReadIsSaidOncePerArea) {
  reader_enter_area();
  fs::create_directory(dir_ / "lastread");  // cannot be replaced by a file
  Type("\r");                               // Ok
  area().curr_msg = 2;                      // moved: the position is to be saved
  close_current_area();
  EXPECT_NE(io.output.find("Cannot save the last-read position of"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "lastread"));
  set_area(0);
  io.output.clear();
  area().curr_msg = 2;
  close_current_area();
  EXPECT_EQ(io.output.find("Cannot save"), std::string::npos);
}

TEST_F(ReaderLoop, PositionKeptByNumberIsSavedWhenADeleteRenumbers) {
  reader_enter_area();
  pass("\r");
  close_current_area();  // last read: 2.msg
  set_area(0);
  ASSERT_EQ(area().curr_msg, 2u);
  fs::remove(dir_ / "2.msg");
  rescan_area();  // still position 2, now 3.msg
  ASSERT_EQ(area().curr_msg, 2u);
  close_current_area();
  std::ifstream in(dir_ / "lastread", std::ios::binary);
  unsigned char word[2] = {};
  in.read(reinterpret_cast<char*>(word), 2);
  EXPECT_EQ(word[0] | word[1] << 8, 3);
}

TEST_F(ReaderLoop, FixedKeysCannotBeRebound) {
  reader_enter_area();
  r_assignkey(' ', "quit");
  r_assignkey('7', "quit");
  pass(" ");
  EXPECT_EQ(endMain, 0);
  // A digit opens the jump dialog with the digit typed: "3" and Enter.
  pass("3\r");
  EXPECT_EQ(endMain, 0);
  EXPECT_EQ(area().curr_msg, 3u);
  EXPECT_EQ(message->subject, "Subject 3");
}

TEST_F(ReaderLoop, EmptySlotDoesNothing) {
  reader_enter_area();
  pass("\r");
  pass("a");  // draws message 2 before waiting; "a" has no binding
  const MessageRecord* shown = message.get();
  io.output.clear();
  pass("a");
  EXPECT_EQ(message.get(), shown);
  EXPECT_EQ(io.output.find("Subject 2"), std::string::npos);  // not drawn again
  pass("\x1b");
  EXPECT_EQ(endMain, 1);
}

TEST_F(ReaderLoop, LeavingSavesTheLastReadPosition) {
  reader_enter_area();
  pass("\r");
  pass("\r");
  pass("\x1b[D");  // Left: last read stays at 3
  EXPECT_EQ(area().lastread_msg, 3u);
  close_current_area();  // saves curr 2, and last read follows it down to 2
  std::ifstream in(dir_ / "lastread", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x02\x00\x02\x00", 4));
}

TEST_F(ReaderLoop, NextAreaIntoAnEmptyAreaShowsNothing) {
  reader_enter_area();
  pass("+");
  EXPECT_EQ(switch_vars.current_area, 1);
  EXPECT_EQ(area().msg_count, 0u);
  EXPECT_FALSE(message);
  pass("-");
  EXPECT_EQ(switch_vars.current_area, 0);
  EXPECT_TRUE(message);
}

TEST_F(ReaderLoop, SeveralRepliesArePickedFromAList) {
  reader_enter_area();
  message->replies = {2, 0, 3};
  Type("\x1b[B\r");  // Down to the second entry, Enter
  link_to();
  EXPECT_EQ(area().curr_msg, 3u);
  EXPECT_EQ(area().lastread_msg, 3u);
  EXPECT_NE(io.output.find("    3 : Sender"), std::string::npos);

  area().curr_msg = 1;
  Type("\x1b");  // Escape in the list: no move
  link_to();
  EXPECT_EQ(area().curr_msg, 1u);
}

int header_form_calls = 0;
std::string form_subject;  // what the header form types into the subject
int header_form_escape_first() {
  message->subject = form_subject;
  return ++header_form_calls == 1 ? 27 : 13;
}

TEST_F(ReaderLoop, HeaderEditEscapeThenNoEditsAgainAndStores) {
  reader_seams.EditHeader = header_form_escape_first;
  header_form_calls = 0;
  switch_vars.Confirm = 1;
  reader_enter_area();
  form_subject = "Changed subject";
  Type("\x1b[C\r");  // "Erase Message?": Right to "No", Enter
  edithdr();
  EXPECT_EQ(header_form_calls, 2);
  EXPECT_FALSE(message);  // dropped so that the stored header is read again
  pass("a");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->subject, "Changed subject");

  header_form_calls = 0;  // Escape, then Yes: nothing stored
  form_subject = "Not stored";
  Type("\r");
  edithdr();
  EXPECT_EQ(header_form_calls, 1);
  pass("a");
  EXPECT_EQ(message->subject, "Changed subject");
  reader_seams.EditHeader = nullptr;
}

// A read message's header written again after the header form: the fields
// the form left alone keep their stored bytes, even bytes its set does not
// define; a changed field its set cannot hold is refused, nothing written.
TEST_F(ReaderLoop, HeaderEditKeepsTheBytesOfUnchangedFieldsAndRefusesWhatTheSetLacks) {
  auto header = [](const std::string& from, const std::string& subject) {
    std::string m(190, '\0');
    m.replace(0, from.size(), from);
    m.replace(36, 3, "Bob");
    m.replace(72, subject.size(), subject);
    return m;
  };
  const fs::path file = dir_ / "1.msg";
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Latin-1 bytes in a message that says it is UTF-8: read as U+FFFD.
  std::ofstream(file, std::ios::binary) << header("Bj\xF6rn", "Old") << "\x01" "CHRS: UTF-8 4\rText\r" << '\0';
  reader_seams.EditHeader = header_form_escape_first;
  header_form_calls = 1;  // no Escape
  reader_enter_area();
  ASSERT_EQ(message->charset, "UTF-8");
  form_subject = "\u041D\u043E\u0432\u0430\u044F";
  edithdr();
  std::string stored = bytes();
  EXPECT_EQ(stored.substr(0, 6), std::string("Bj\xF6rn") + '\0');
  EXPECT_EQ(stored.substr(72, 11), "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F" + std::string(1, '\0'));

  std::ofstream(file, std::ios::binary) << header("\x8F\xA5\xE2\xE0", "Old") << "\x01" "CHRS: CP866 2\rText\r"
                                        << '\0';
  const std::string before = bytes();
  static std::string said;
  said.clear();
  ask_choice = [](std::string_view, std::string_view text, const std::vector<std::string>&) {
    said = std::string(text);
    return 0;
  };
  header_form_calls = 1;
  pass("a");
  ASSERT_TRUE(message);
  ASSERT_EQ(message->from_name, "\u041F\u0435\u0442\u0440");
  form_subject = "caf\u00E9";
  edithdr();
  EXPECT_EQ(said, "Cannot store \"\u00E9\" in CP866; the header was not changed");
  EXPECT_EQ(bytes(), before);
  ask_choice = nullptr;
  reader_seams.EditHeader = nullptr;
}

TEST_F(ReaderLoop, ScanFromTheReaderReopensTheCurrentArea) {
  switch_vars.StatBar = 1;
  switch_vars.DMore = 0;
  switch_vars.areas_scanned = 0;
  arealist[1].msg_count = 99;  // stale count, replaced by the scan
  reader_enter_area();
  pass("\r");
  pass("*");
  EXPECT_EQ(switch_vars.areas_scanned, 1);
  EXPECT_EQ(switch_vars.current_area, 0);
  EXPECT_TRUE(area().status);
  EXPECT_EQ(area().curr_msg, 2u);  // reopened where the reader was
  EXPECT_EQ(arealist[1].msg_count, 0u);
  EXPECT_FALSE(arealist[1].status);
  EXPECT_EQ(Row(23, 19, 27), "2 of 3 | ");
}

// The status line names the key that opens the help, if any does.
TEST(HelpKeyHint, NamesTheKeyThatOpensTheHelp) {
  init_reader_keys();
  for (auto& m : macros) m.reset();
  string_vars.help_file.reset();
  help_setup = 0;
  EXPECT_EQ(help_key_hint(), "") << "no help to show";
  reader_seams.show_help = [] {};
  EXPECT_EQ(help_key_hint(), "") << "no help file configured";
  string_vars.help_file = "missing.hlp";
  EXPECT_EQ(help_key_hint(), "no help file") << "configured, but it could not be opened";
  help_setup = 1;
  EXPECT_EQ(help_key_hint(), "F1 help");
  macros[1] = KeyMacro{'x', 0};
  EXPECT_EQ(help_key_hint(), "Alt-H help") << "F1 plays its macro";
  r_assignkey(rkey::AltH, "null");
  EXPECT_EQ(help_key_hint(), "");
  macros[1].reset();
  reader_seams.show_help = nullptr;
  string_vars.help_file.reset();
  help_setup = 0;
  init_reader_keys();
}

}  // namespace
}  // namespace tumek
