// Helpers of the fuzz targets: a scratch directory kept for the whole run,
// input bytes stored as a file, and a fresh configuration with one own
// address for the configuration readers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "config/cfgout.h"
#include "config/config.h"
#include "config/settings.h"
#include "core/netaddr.h"

namespace fuzz_support {

// Made on the first call, under /tmp, named after `name`; each target is a
// program of its own, so one name serves a whole run.
inline const std::string& scratch_dir(const char* name) {
  static const std::string dir = [name] {
    std::string templ = std::string("/tmp/fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(templ.data())) abort();
    return templ;
  }();
  return dir;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

inline std::string read_file(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// Settings as before any configuration was read, messages of the readers
// discarded, and 2:250/100 as the own address that areas default to; the
// input bytes as the stream to read.
inline std::istringstream fresh_config_input(const uint8_t* data, size_t size) {
  using namespace tumek;
  reset_configuration();
  set_config_output(nullptr);
  alias.push_back(parsenode("2:250/100@fidonet"));
  return std::istringstream(std::string(reinterpret_cast<const char*>(data), size));
}

}  // namespace fuzz_support
