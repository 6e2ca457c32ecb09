// Fuzzes the configuration reader with arbitrary file contents. Include and
// AreaFile lines may name real files; only regular files are read, so the
// reader cannot hang on a device.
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
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  parseconfig(in);
  // Every area must be consistent with the counters others rely on.
  if (switch_vars.area_count != static_cast<int32_t>(arealist.size())) __builtin_trap();
  for (const auto& a : arealist) {
    if (a.base_kind == BASE_HUDSON && (a.board < 1 || a.board > kHudsonBoards)) __builtin_trap();
    (void)show_address(a.addr);
  }
  return 0;
}
