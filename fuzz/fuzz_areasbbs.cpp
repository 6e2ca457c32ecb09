// Fuzzes the areas.bbs reader.
#include <cstdint>
#include <sstream>

#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"

// Feeds the input to checkareas_stream and traps if an area left in arealist lacks a path or is
// not echomail; show_address merely has to survive each address.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  std::istringstream in = fuzz_support::fresh_config_input(data, size);
  checkareas_stream(in);
  for (const auto& a : arealist) {
    if (!a.path || !a.is(AREA_ECHOMAIL)) __builtin_trap();
    (void)show_address(a.addr);
  }
  return 0;
}
