// Helpers of the message-text tests: a temporary Fido area made current,
// hand-made message files, and the global settings put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/normalc.h"
#include "msgbase/msgrec.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"

namespace tumek::msgtext_test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tumek-msgtext-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

inline std::string le16(unsigned v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)};
}

inline std::string fixed(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

inline std::string fido_bytes(const FidoMsg& m) {
  std::string h = fixed(m.from, 36) + fixed(m.to, 36) + fixed(m.subject, 72) + fixed(m.date, 20);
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

// One Fido area made current for the test; global settings restored.
class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_switches_ = switch_vars;
    saved_strings_ = string_vars;
    saved_alias_ = alias;
    saved_domains_ = domain_list;
    saved_gate_ = uucp_gate;
    saved_maxx_ = maxx;
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    string_vars.lastread_file = "lastread";
    string_vars.username = "Ann Reader";
    alias = {own_address()};
    maxx = 80;
    set_rcvd = 1;
    ask_choice = nullptr;
  }
  void TearDown() override {
    if (!arealist.empty()) CurBase().MsgClose();
    message.reset();
    arealist.clear();
    switch_vars = saved_switches_;
    string_vars = saved_strings_;
    alias = saved_alias_;
    domain_list = saved_domains_;
    uucp_gate = saved_gate_;
    maxx = saved_maxx_;
    ask_choice = nullptr;
    stripSoft = 0;
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  static NetAddress own_address() {
    NetAddress a;
    a.zone = 2;
    a.net = 250;
    a.node = 100;
    a.flags = NetAddress::fidonet;
    return a;
  }

  MsgArea& make_area(uint32_t flags, const std::string& path = "") {
    arealist.clear();
    MsgArea a;
    a.base_kind = BASE_FIDO;
    a.area_flags = flags;
    a.tag = "TEST";
    a.path = path.empty() ? dir_.path() : path;
    a.addr = own_address();
    arealist.push_back(a);
    switch_vars.current_area = 0;
    switch_vars.area_count = 1;
    return arealist[0];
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
    MsgArea& a = make_area(flags);
    a.base_kind = BASE_HUDSON;
    a.path.reset();
    a.board = 1;
    string_vars.quickbbs_path = dir_.path();
    return true;
  }

  uint32_t open_area() {
    MsgArea& a = CurArea();
    a.msg_count = CurBase().AreaOpen(a);
    return a.msg_count;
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

  TempDir dir_;

 private:
  SwitchVars saved_switches_;
  StringVars saved_strings_;
  std::vector<NetAddress> saved_alias_, saved_domains_;
  NetAddress saved_gate_;
  int saved_maxx_ = 80;
  std::string saved_tz_;
  bool had_tz_ = false;
};

}  // namespace tumek::msgtext_test
