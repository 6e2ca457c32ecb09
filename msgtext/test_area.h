// Helpers of the message-text tests on top of the message-base ones: hand-made
// message files, a Fido area (or a copy of the real Hudson base) made current
// with the user's identity, and the further global settings put back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/normalc.h"
#include "msgbase/msgrec.h"
#include "msgbase/test_support.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"

namespace tumek::msgtext_test {

using testing_support::read_file;
using testing_support::write_file;

// Header fields of a hand-made message file.
struct FidoMsg {
  std::string from = "Joe Sender";
  std::string to = "Ann Reader";
  std::string subject = "Test";
  std::string date = "01 Jan 96  02:34:56";
  unsigned orig_net = 1, orig_node = 1, dest_net = 250, dest_node = 100;
  unsigned attrib = 0;
  std::string text;  // raw bytes after the header; a zero byte is added
};

inline std::string fido_bytes(const FidoMsg& m) {
  using testing_support::field;
  using testing_support::le16;
  std::string h = field(m.from, 36) + field(m.to, 36) + field(m.subject, 72) + field(m.date, 20);
  h += le16(0) + le16(m.dest_node) + le16(m.orig_node) + le16(0) + le16(m.orig_net) + le16(m.dest_net);
  h += std::string(8, '\0') + le16(0) + le16(m.attrib) + le16(0);
  return h + m.text + std::string(1, '\0');
}

// The texts of a message's lines.
inline std::vector<std::string> texts(const MessageRecord& msg) {
  std::vector<std::string> out;
  for (TextLine* l = msg.text; l; l = l->next) out.push_back(l->text);
  return out;
}

// One Fido area made current for the test, the user "Ann Reader" at
// 2:250/100; the settings readmsg and writemsg use are restored afterwards.
class AreaTest : public testing_support::BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    saved_alias_ = alias;
    saved_domains_ = domain_list;
    saved_gate_ = uucp_gate;
    saved_maxx_ = maxx;
    string_vars.username = "Ann Reader";
    alias = {own_address()};
    maxx = 80;
    set_rcvd = 1;
    ask_choice = nullptr;
  }
  void TearDown() override {
    alias = saved_alias_;
    domain_list = saved_domains_;
    uucp_gate = saved_gate_;
    maxx = saved_maxx_;
    ask_choice = nullptr;
    stripSoft = 0;
    BaseTest::TearDown();
  }

  static NetAddress own_address() {
    NetAddress a;
    a.zone = 2;
    a.net = 250;
    a.node = 100;
    a.flags = NetAddress::fidonet;
    return a;
  }

  // In the test's own directory unless `path` names another.
  MsgArea& make_area(uint32_t flags, const std::string& path = "") {
    MsgArea& a = BaseTest::make_area(BASE_FIDO, path.empty() ? dir_.path() : path, flags);
    a.addr = own_address();
    return a;
  }

  // A copy of the real Hudson base of the fixtures, board 1 made current;
  // false when the fixture is missing.
  bool make_hudson_area(uint32_t flags) {
    const std::string source = std::string(TUMEK_FIXTURES_DIR) + "/hudson-proboard22";
    if (!std::filesystem::exists(source)) return false;
    for (const auto& e : std::filesystem::directory_iterator(source)) {
      const std::string target = dir_.file(e.path().filename().string());
      std::filesystem::copy_file(e.path(), target);
      std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    MsgArea& a = BaseTest::make_area(BASE_HUDSON, dir_.path(), flags, 1);
    a.addr = own_address();
    return true;
  }

  void put(uint32_t number, const FidoMsg& m) {
    write_file(dir_.file(std::to_string(number) + ".msg"), fido_bytes(m));
  }

  // Stores one message and reads it back as message 1 of the area.
  MessagePtr read_one(const FidoMsg& m) {
    put(1, m);
    open_area();
    return readmsg(1);
  }

 private:
  std::vector<NetAddress> saved_alias_, saved_domains_;
  NetAddress saved_gate_;
  int saved_maxx_ = 80;
};

}  // namespace tumek::msgtext_test
