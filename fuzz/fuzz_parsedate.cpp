// Fuzzes the stored-date parser and the formatters with what it gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/date.h"

// Parses the input as a date and passes the resulting time to each formatter, then through a
// DosStamp and back; only the length of mtime's text is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs once per process and fixes UTC, so results do not depend on the
  // machine's zone.
  static bool zone_set = [] {
    setenv("TZ", "UTC0", 1);
    tzset();
    return true;
  }();
  (void)zone_set;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  time_t t = tumek::parsedate(text);
  if (std::strlen(tumek::mtime(t)) != 19) abort();
  tumek::itime(t);
  tumek::atime(t);
  tumek::DosStamp s{};
  tumek::timet_to_char(t, s);
  tumek::dosdateToTimeT(s);
  return 0;
}
