// Test support for composing: four Fido areas (netmail, local, two
// echomail areas) in a temporary directory, the user "Ann Reader" at
// 2:250/100, the main window on a fake terminal, and the stored messages
// read back as header fields and text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgbase/test_support.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"
#include "msgtext/writemail.h"
#include "reader/area_switch.h"
#include "reader/display.h"
#include "screen/test_screen.h"

namespace tumek::compose_test {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// The values index arealist, so they must keep the order of the kAreas table in SetUp.
enum AreaIndex { kNetmail = 0, kLocal = 1, kEcho1 = 2, kEcho2 = 3 };

// A stored message: the header fields a test looks at and the text.
struct Stored {
  std::string from, to, subject;
  unsigned orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0;
  unsigned reply_to = 0, attrib = 0, next_reply = 0;
  std::string text;  // without the closing zero byte
};

inline unsigned le16_at(const std::string& b, size_t at) {
  // The casts keep bytes of 0x80 and above from being sign-extended. Bytes 0x4a 0x01 give 74 + 256
  // = 330.
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

inline std::string zfield(const std::string& b, size_t at, size_t width) {
  std::string f = b.substr(at, width);
  // A field filled to its full width has no zero byte; find then gives npos and the whole width is
  // kept.
  return f.substr(0, f.find('\0'));
}

inline Stored parse_stored(const std::string& b) {
  Stored s;
  // Anything shorter than the 190-byte header gives an empty Stored, so a field that is 0 does not
  // by itself show that a message was read.
  if (b.size() < 190) return s;
  s.from = zfield(b, 0, 36);
  s.to = zfield(b, 36, 36);
  s.subject = zfield(b, 72, 72);
  s.dest_node = le16_at(b, 166);
  s.orig_node = le16_at(b, 168);
  s.orig_net = le16_at(b, 172);
  s.dest_net = le16_at(b, 174);
  s.reply_to = le16_at(b, 184);
  s.attrib = le16_at(b, 186);
  s.next_reply = le16_at(b, 188);
  s.text = b.substr(190);
  if (!s.text.empty() && s.text.back() == '\0') s.text.pop_back();
  return s;
}

inline std::string fido_message(const std::string& from, const std::string& to, const std::string& subject,
                                const std::string& text, unsigned orig_node = 330, unsigned orig_net = 201) {
  using testing_support::field;
  using testing_support::le16;
  // The names, subject and date take 36 + 36 + 72 + 20 = 164 bytes, and the 16-bit words and the
  // 8-byte gap below bring the header to 190. The offsets in parse_stored depend on this layout.
  // Its addresses hold net and node only, so tests that need a zone add an INTL line to the text.
  std::string h = field(from, 36) + field(to, 36) + field(subject, 72) + field("01 Jan 96  02:34:56", 20);
  h += le16(0) + le16(100) + le16(orig_node) + le16(0) + le16(orig_net) + le16(250);
  h += std::string(8, '\0') + le16(0) + le16(0) + le16(0);
  return h + text + std::string(1, '\0');
}

class ComposeTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitVars();
    root_ = fs::path(dir_.path());
    string_vars.lastread_file = "lastread";
    string_vars.username = "Ann Reader";
    user_list[0].name = "Ann Reader";
    user_list[0].lastread_name = "lastread";
    string_vars.origin = "Test origin";
    switch_vars.MSGIDs = 1;
    // With Confirm off, Esc in the header form cancels without a further question, so tests need
    // no key for it.
    switch_vars.Confirm = 0;
    switch_vars.right_margin = 60;
    switch_vars.SOTEOT = 0;
    NetAddress own;
    own.zone = 2;
    own.net = 250;
    own.node = 100;
    own.flags = NetAddress::fidonet;
    alias = {own};
    arealist.clear();
    const struct {
      const char* tag;
      uint32_t flags;
    } kAreas[] = {{"NETMAIL", AREA_NETMAIL}, {"LOCAL", AREA_LOCAL}, {"ECHO1", AREA_ECHOMAIL}, {"ECHO2", AREA_ECHOMAIL}};
    // Each area gets a directory named after its tag and the same own address. Nothing is opened
    // here; enter does that, after a test has put its files in place.
    for (const auto& def : kAreas) {
      fs::create_directories(root_ / def.tag);
      MsgArea a;
      a.tag = def.tag;
      a.description = def.tag;
      a.path = (root_ / def.tag).string();
      a.area_flags = def.flags;
      a.addr = own;
      arealist.push_back(a);
    }
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
    switch_vars.current_area = 0;
    hMnScr = WndOpen(0, 0, 79, 23, 1, 0, 7);
    // TearDown does not clear this hook, so an answer function set by an earlier test is dropped
    // here.
    ask_choice = nullptr;
  }
  void TearDown() override {
    // The area is closed while arealist still holds it; clearing the list first would leave no
    // entry to close.
    close_current_area();
    message.reset();
    hMnScr = nullptr;
    arealist.clear();
    aliaslist.clear();
    templates.clear();
    // User entries outlive a test, and a robot name left in one would change what is_robot answers
    // in the next.
    for (UserEntry& u : user_list) u = UserEntry{};
    alias.clear();
    InitVars();
    ScreenTest::TearDown();
  }

  void enter(int area) { set_area(area); }
  // Enters the area and reads message `n` as the reader would.
  void read(int area, uint32_t n) {
    enter(area);
    // reply_msg takes the answered position from curr_msg, so it must agree with the message read.
    // Here n is a position in the area, not a file number.
    CurArea().curr_msg = n;
    message = readmsg(n);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(message);
  }
  std::string area_dir(int area) const { return *arealist[static_cast<size_t>(area)].path; }
  void put(int area, unsigned n, const std::string& bytes) {
    write_file(area_dir(area) + "/" + std::to_string(n) + ".msg", bytes);
  }
  bool has(int area, unsigned n) const { return fs::exists(area_dir(area) + "/" + std::to_string(n) + ".msg"); }
  Stored stored(int area, unsigned n) const {
    return parse_stored(read_file(area_dir(area) + "/" + std::to_string(n) + ".msg"));
  }
  // Numbers of the message files of an area, ascending.
  std::vector<unsigned> numbers(int area) const {
    std::vector<unsigned> out;
    for (const auto& e : fs::directory_iterator(area_dir(area))) {
      const std::string name = e.path().filename().string();
      // The length check passes over a bare ".msg", and stoul stops at the dot, so "12.msg" gives
      // 12. Other files, such as lastread, are skipped.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") out.push_back(std::stoul(name));
    }
    // Directory order is unspecified, and tests compare the result with an ordered list.
    std::sort(out.begin(), out.end());
    return out;
  }

  // A new message in the current area with these text lines.
  static MessagePtr new_message(const std::vector<std::string>& lines, const std::string& to = "Bob Example") {
    auto msg = std::make_unique<MessageRecord>();
    clearmsg(*msg);
    msg->from_name = "Ann Reader";
    msg->to_name = to;
    msg->subject = "Subject";
    msg->from_addr = CurArea().addr;
    msg->to_addr = parsenode("2:201/330");
    msg->flags |= MSG_NEW;
    // This takes the number after the last message, so an area must have been entered first.
    // Unlike reply_msg, it does not start an empty echomail area at 2.
    msg->msgnum = CurBase().MsgnToUid(CurArea().msg_count) + 1;
    TextLine* last = nullptr;
    for (const std::string& l : lines) {
      last = InsertAfter(last, l);
      if (!msg->text) msg->text = last;
    }
    return msg;
  }

  testing_support::TempDir dir_;
  fs::path root_;
};

}  // namespace tumek::compose_test
