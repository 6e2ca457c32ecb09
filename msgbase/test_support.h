// Helpers of the message-base tests: a temporary directory, whole-file I/O,
// a current area made for one test, and a fixed time zone.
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
#include "msgbase/msgrec.h"

namespace tumek::testing_support {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tumek-msgbase-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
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

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }

// Zero-padded fixed field.
inline std::string field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// Reads all lines of the open message through the current base.
inline std::vector<std::string> read_all_lines(uint32_t n) {
  std::vector<std::string> lines;
  while (auto line = CurBase().ReadText(n)) lines.push_back(*line);
  return lines;
}

// One area made current for the test; global settings restored afterwards.
class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_switches_ = switch_vars;
    saved_strings_ = string_vars;
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    string_vars.lastread_file = "lastread";
  }
  void TearDown() override {
    CurBase().MsgClose();
    message.reset();
    arealist.clear();
    switch_vars = saved_switches_;
    string_vars = saved_strings_;
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  MsgArea& make_area(int32_t base_kind, const std::string& path, uint32_t flags, int32_t board = 0) {
    arealist.clear();
    MsgArea a;
    a.base_kind = base_kind;
    a.area_flags = flags;
    a.board = board;
    a.tag = "TEST";
    if (base_kind == BASE_FIDO) a.path = path;
    else string_vars.quickbbs_path = path;
    a.addr.zone = 2;
    a.addr.net = 250;
    a.addr.node = 100;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    switch_vars.area_count = 1;
    return arealist[0];
  }

  uint32_t open_area() {
    MsgArea& a = CurArea();
    a.msg_count = CurBase().AreaOpen(a);
    return a.msg_count;
  }

  TempDir dir_;

 private:
  SwitchVars saved_switches_;
  StringVars saved_strings_;
  std::string saved_tz_;
  bool had_tz_ = false;
};

}  // namespace tumek::testing_support
