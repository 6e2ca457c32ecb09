// Helpers of the message-base tests and of the message-text tests above
// them: a temporary directory, whole-file I/O, hand-made fixed fields, a
// current area made for one test with the global settings and the time zone
// put back afterwards, a file size limit that makes writes fail, and runs of
// the tosser that the round-trip tests use.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace tumek::testing_support {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tumek-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    // A test may have taken the write bit away; removal must still work.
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

// The lines read, as one text.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// Files may grow only to the limit while it is set, as on a full disk:
// writes beyond it fail instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    set(limit);
  }
  ~FileSizeLimit() {
    lift();
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void set(rlim_t limit) {
    struct rlimit r = old_;
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  void lift() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  struct rlimit old_ {};
  sighandler_t old_handler_;
};

// A file that cannot be removed or written, even through descriptors
// already open, while the object lives (the immutable flag, which needs
// root). works() is false where it cannot be set (then skip).
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { works_ = geteuid() == 0 && set(true); }
  ~Immutable() {
    if (works_) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool works() const { return works_; }

 private:
  bool set(bool on) {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  std::string path_;
  bool works_ = false;
};

// A file that cannot be removed while the object lives: its directory made
// read-only, or, for root, who removes anyway, the file made immutable.
class Undeletable {
 public:
  explicit Undeletable(const std::string& path)
      : dir_(std::filesystem::path(path).parent_path()), immutable_(path) {
    if (geteuid() != 0) works_ = chmod(dir_.c_str(), 0500) == 0;
    else works_ = immutable_.works();
  }
  ~Undeletable() {
    if (geteuid() != 0) chmod(dir_.c_str(), 0700);
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  bool works() const { return works_; }

 private:
  std::string dir_;
  Immutable immutable_;
  bool works_ = false;
};

// The tosser and its packet writer, for tests that skip without them.
inline bool have_tosser() {
  return std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") == 0;
}

// Runs a shell command with its output discarded; a failure fails the test.
inline void run_quietly(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// One area made current for the test; global settings and the time zone
// (UTC while the test runs) restored afterwards.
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
    if (!arealist.empty()) CurBase().MsgClose();
    message.reset();
    arealist.clear();
    switch_vars = saved_switches_;
    string_vars = saved_strings_;
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // A Fido area keeps its directory in the area; a Hudson base is found
  // through the global base path.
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

// A netmail Fido area in the test's directory, read without rotation.
class FidoAreaTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    make_area(BASE_FIDO, dir_.path(), AREA_NETMAIL);
    stripSoft = 1;
    rot13 = 0;
  }
};

}  // namespace tumek::testing_support
