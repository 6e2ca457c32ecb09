// The orderly end of the program: the open area is saved, the terminal
// restored, and the exit status and echotoss log tell the mail tosser
// which areas received new messages.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/seams.h"
#include "app/startup.h"
#include "config/area.h"
#include "config/settings.h"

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
constexpr ExitBit kExitBits[] = {
    {AREA_NETMAIL, 1}, {AREA_ECHOMAIL, 2}, {AREA_UUCP, 4}, {AREA_NEWS, 8}, {AREA_LOCAL, 16},
};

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

void write_echotoss_log() {
  std::ofstream log;
  bool tried = false;
  for (const auto& area : arealist) {
    if (!area.is(AREA_WRITTEN) || !area.is(AREA_ECHOMAIL)) continue;
    if (!tried) {
      tried = true;
      const std::string name = string_vars.echotoss_log.value_or("");
      if (!name.empty() && name[0] == '+')
        log.open(name.substr(1), std::ios::binary | std::ios::app);
      else if (!name.empty())
        log.open(name, std::ios::binary | std::ios::trunc);
    }
    if (log.is_open() && !area.tag.empty()) log << area.tag << '\n';
  }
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
  write_echotoss_log();
  if (message) {
    std::printf("\n%.*s", static_cast<int>(message->size()), message->data());
  }
  std::fflush(stdout);
  DeinitMem();
}

}  // namespace tumek
