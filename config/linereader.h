// Line input for the configuration and area files.
#pragma once

#include <istream>
#include <string>

namespace tumek {

// Longest line the readers take; the rest of a longer line is dropped so
// that it cannot be mistaken for a line of its own.
constexpr size_t kMaxConfigLine = 511;

// Next line without its line feed, cut at kMaxConfigLine characters and at
// an embedded zero byte. False at end of input.
bool read_config_line(std::istream& in, std::string& line);

}  // namespace tumek
