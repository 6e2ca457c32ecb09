// Fuzzes the reader of the tosser's preferences file.
#include <cstdint>
#include <sstream>

#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"

// Reads the input through check_crashmail_stream, then traps if an area in arealist has no path or
// a base kind other than Fido or JAM; formatting its address must not crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  std::istringstream in = fuzz_support::fresh_config_input(data, size);
  check_crashmail_stream(in);
  for (const auto& a : arealist) {
    if (!a.path) __builtin_trap();
    if (a.base_kind != BASE_FIDO && a.base_kind != BASE_JAM) __builtin_trap();
    (void)show_address(a.addr);
  }
  return 0;
}
