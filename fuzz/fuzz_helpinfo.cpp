// Fuzzes the help decoder with arbitrary compiled files, and the compiler with
// the same bytes taken as a help source (its output must index every topic).
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "help/helpfile.h"

namespace {

// Runs the help tool both ways on one scratch file. The input is first decoded by helpinfo as a
// compiled file, then compiled by helpcmp as source. The compiled result is read back and
// check_compiled compares it with the input, while the streams handed to both calls lead to
// /dev/null.
FILE* null_stream() {
  static FILE* f = fopen("/dev/null", "w");
  return f;
}

uint32_t u32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Low byte first in the file, so the loop starts at the highest: 05 01 00 00 gives 0x105.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void check_compiled(const std::string& source, const std::string& out) {
  if (out.empty()) return;  // no topics
  if (out.size() < 5) abort();
  size_t count = static_cast<unsigned char>(out[3]) | (static_cast<unsigned char>(out[4]) << 8);
  // Two topics put the source text at 5 + 4 * 2 = 13; the size test below also proves that the
  // offset table lies within out.
  size_t body = 5 + 4 * count;
  if (count == 0 || out.size() != body + source.size() || out.compare(body, std::string::npos, source) != 0) abort();
  for (size_t t = 0; t < count; ++t) {
    uint32_t offset = u32_at(out, 5 + 4 * t);
    if (offset < body || out.compare(offset, 6, "*Begin") != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::read_file;
  const std::string& dir = fuzz_support::scratch_dir("helpinfo");
  const std::string input = dir + "/input";
  const std::string output = dir + "/output";
  fuzz_support::write_file(input, data, size);

  char mode_hi[] = "-hi";
  char* hi_argv[] = {mode_hi, const_cast<char*>(input.c_str()), nullptr};
  tumek::helpinfo(2, hi_argv, null_stream(), null_stream());

  char mode_hc[] = "-hc";
  char* hc_argv[] = {mode_hc, const_cast<char*>(input.c_str()), const_cast<char*>(output.c_str()), nullptr};
  tumek::helpcmp(3, hc_argv, null_stream(), null_stream());
  check_compiled(std::string(reinterpret_cast<const char*>(data), size), read_file(output));
  return 0;
}
