// Configuration output sink.
#include "config/cfgout.h"

#include <unistd.h>

#include <cstdarg>
#include <string>

namespace tumek {

namespace {
std::FILE* output = stdout;
}

void set_config_output(std::FILE* out) { output = out; }
std::FILE* config_output() { return output; }

void cfg_print(const char* format, ...) {
  if (!output) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(output, format, args);
  va_end(args);
}

std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

// A backspace only makes sense on a terminal; in a file or a pipe the
// spinner would be noise ahead of every message.
void cfg_spin(long line) {
  if (!output || !::isatty(::fileno(output))) return;
  cfg_print("%s\b", line % 2 ? "\\" : "-");
}

}  // namespace tumek
