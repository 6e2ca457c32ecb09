// Fuzzes the address parser and both formatters.
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "config/settings.h"
#include "core/netaddr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  static const bool ready = [] {
    reset_configuration();
    alias.push_back(parsenode("2:250/100.5@fidonet"));
    return true;
  }();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NetAddress a = parsenode(text);
  if (show_address(a).size() > 79 || show_4d(a).size() > 79) __builtin_trap();
  // The same text shown as an Internet address and as a bang path.
  for (uint32_t flag : {NetAddress::internet, NetAddress::bangpath}) {
    NetAddress t;
    t.flags = flag;
    t.domain = std::string(text);
    if (show_address(t).size() > 79) __builtin_trap();
  }
  return 0;
}
