// Helpers of the lookup tests: the active nodelist pointed at a directory
// for one test, and little-endian bytes for hand-made index files.
#pragma once

#include <string>

#include "config/settings.h"
#include "msgbase/test_support.h"

namespace tumek::testing_support {

inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Sets nodepath, nodelist_base and nodelist_sysop for one test.
class ActiveNodelist {
 public:
  ActiveNodelist(const std::string& dir, const std::string& base, const std::string& sysop)
      : saved_(string_vars) {
    string_vars.nodepath = dir;
    string_vars.nodelist_base = base;
    string_vars.nodelist_sysop = sysop;
  }
  ~ActiveNodelist() { string_vars = saved_; }

 private:
  StringVars saved_;
};

}  // namespace tumek::testing_support
