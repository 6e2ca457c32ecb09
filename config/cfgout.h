// Where the configuration readers print their messages and the spinner
// while reading. Standard output by default; null makes them quiet.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tumek {

void set_config_output(std::FILE* out);
std::FILE* config_output();

// printf-style message to the configuration output.
void cfg_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A name taken from the file, safe to put on a terminal: control bytes,
// and the eight-bit controls 0x80-0x9F, become "?".
std::string printable(std::string_view text);
// One turn of the spinner for line number `line` (1-based) of a file, when
// the output is a terminal.
void cfg_spin(long line);

}  // namespace tumek
