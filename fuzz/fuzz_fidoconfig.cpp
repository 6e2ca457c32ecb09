// Fuzzes the fidoconfig reader (include lines name files that are read
// only when they exist).
#include <cstdint>
#include <sstream>

#include "config/area.h"
#include "config/config.h"
#include "config/fidoconfig.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  std::istringstream in = fuzz_support::fresh_config_input(data, size);
  check_fidoconfig_stream(in);
  for (const auto& a : arealist) {
    if (!a.path) __builtin_trap();
    if (a.base_kind != BASE_FIDO && a.base_kind != BASE_JAM && a.base_kind != BASE_SQUISH) __builtin_trap();
    (void)show_address(a.addr);
  }
  return 0;
}
