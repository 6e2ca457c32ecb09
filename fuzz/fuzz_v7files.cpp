// Fuzzes the index search and the record reader over arbitrary files: the
// first half of the input is the index, the rest the data file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lookup/mxbt.h"
#include "lookup/vsev.h"
#include "lookup/vsevops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string& dir = fuzz_support::scratch_dir("v7files");
  const std::string index = dir + "/index.ndx", records = dir + "/nodex.dat";
  fuzz_support::write_file(index, data, size / 2);
  fuzz_support::write_file(records, data + size / 2, size - size / 2);
  NetAddress a;
  a.zone = 2, a.net = 203, a.node = 7;
  for (const char* name : {"User, Joe", "", "zzzz"}) {
    MxbtState state;
    mxbtOneSearch(state, index, [&](std::string_view key) { return compareSysop(key, name, key.size()); });
    mxbtOneSearch(state, index, [&](std::string_view key) { return compareNode(key, a, key.size()); });
  }
  for (int64_t offset : {int64_t{0}, int64_t{1}, static_cast<int64_t>(size / 4)}) {
    VsevRecord r;
    if (vsevGetInfo(r, records, offset) == 0 &&
        (r.system.size() > kVsevTextMax || r.sysop.size() > kVsevTextMax || r.location.size() > kVsevTextMax))
      __builtin_trap();
  }
  return 0;
}
