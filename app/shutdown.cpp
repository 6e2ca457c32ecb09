// The orderly end of the program: the open area is saved, the terminal
// restored, and the exit status and echotoss log tell the mail tosser
// which areas received new messages.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/seams.h"
#include "app/startup.h"
#include "config/area.h"
#include "config/settings.h"
#include "msgbase/fileio.h"

namespace tumek {

int errorlevel = 0;

bool& screen_is_open() {
  static bool open = false;
  return open;
}

namespace {

struct ExitBit {
  uint32_t kind;
  int bit;
};
constexpr int kEchomailBit = 2;
constexpr ExitBit kExitBits[] = {
    {AREA_NETMAIL, 1}, {AREA_ECHOMAIL, kEchomailBit}, {AREA_UUCP, 4}, {AREA_NEWS, 8}, {AREA_LOCAL, 16},
};

// " TAG1 TAG2": the written echomail areas, for the user.
std::string written_echomail_tags() {
  std::string tags;
  for (const auto& area : arealist)
    if (area.is(AREA_WRITTEN) && area.is(AREA_ECHOMAIL)) tags += " " + (area.tag.empty() ? "(no tag)" : area.tag);
  return tags;
}

void call(void (*step)()) {
  if (step) step();
}

}  // namespace

int written_area_bits() {
  int bits = 0;
  for (const auto& area : arealist) {
    if (!area.is(AREA_WRITTEN)) continue;
    for (const auto& e : kExitBits)
      if (area.is(e.kind)) bits |= e.bit;
  }
  return bits;
}

namespace {

// The tags of the written echomail areas, one a line, in area order; none
// when no echomail area was written.
std::optional<std::string> echotoss_lines() {
  std::optional<std::string> lines;
  for (const auto& area : arealist) {
    if (!area.is(AREA_WRITTEN) || !area.is(AREA_ECHOMAIL)) continue;
    if (!lines) lines.emplace();
    if (!area.tag.empty()) *lines += area.tag + '\n';
  }
  return lines;
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT;  // a log that is not there yet is empty
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A pipe or a device (/dev/null) is written to as it is.
bool write_irregular(const std::string& path, std::string_view lines, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << lines;
  out.close();
  return !out.fail();
}

}  // namespace

bool write_echotoss_log(std::string* error) {
  const std::optional<std::string> lines = echotoss_lines();
  const std::string name = string_vars.echotoss_log.value_or("");
  if (!lines || name.empty()) return true;
  const bool append = name[0] == '+';
  const std::string path = append ? name.substr(1) : name;
  // The new log is written whole beside the old one and put in its place in
  // one step: a full disk leaves the old log as it was, never emptied.
  errno = 0;
  bool ok = false;
  if (is_irregular(path)) {
    ok = write_irregular(path, *lines, append);
  } else {
    std::string content;
    ok = (!append || read_whole(path, content)) && replace_file(path, content + *lines);
  }
  if (!ok && error) *error = errno ? std::strerror(errno) : "write failed";
  return ok;
}

void cleanup(std::optional<std::string_view> message) {
  if (!arealist.empty() && switch_vars.current_area >= 0 &&
      static_cast<size_t>(switch_vars.current_area) < arealist.size() && CurArea().status)
    call(app_seams.close_open_area);
  // A failed change leaves us where we are; the log then lands there.
  if (string_vars.home_dir) [[maybe_unused]] const int ignored = ::chdir(string_vars.home_dir->c_str());
  if (screen_is_open()) {
    call(app_seams.close_screen);
    screen_is_open() = false;
  }
  errorlevel |= written_area_bits();
  // Without its log a tosser started for echomail would scan the wrong
  // areas (or none): the status then does not say echomail was written,
  // and the user is told which areas hold it, for a full scan.
  if (std::string why; !write_echotoss_log(&why)) {
    errorlevel &= ~kEchomailBit;
    std::printf("\nCould not write the echotoss log %s: %s\nEchomail not logged, in:%s\n",
                string_vars.echotoss_log.value_or("").c_str(), why.c_str(), written_echomail_tags().c_str());
  }
  if (message) {
    std::printf("\n%.*s", static_cast<int>(message->size()), message->data());
  }
  std::fflush(stdout);
  DeinitMem();
}

}  // namespace tumek
