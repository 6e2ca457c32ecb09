// Fuzzes the areas.bbs reader.
#include <cstdint>
#include <sstream>
#include <string>

#include "config/area.h"
#include "config/cfgout.h"
#include "config/config.h"
#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  reset_configuration();
  set_config_output(nullptr);
  alias.push_back(parsenode("2:250/100@fidonet"));
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  checkareas_stream(in);
  for (const auto& a : arealist) {
    if (!a.path || !a.is(AREA_ECHOMAIL)) __builtin_trap();
    (void)show_address(a.addr);
  }
  return 0;
}
