// The configuration file reader: keyword lines into the settings records,
// the lists, the colour map, key bindings, macros and areas.
#pragma once

#include <array>
#include <istream>
#include <optional>
#include <string_view>

namespace tumek {

enum class CfgStatus {
  ok,
  fatal,  // an area line came before Address or Name; the program ends with 255
};

// Reads configuration lines from `in` until its end. Messages and the
// spinner go to config_output().
CfgStatus parseconfig(std::istream& in);
// Opens and reads the named file (used by Include and by start-up); a file
// that cannot be opened, or one already being read, is skipped silently.
// `opened` tells whether it was read.
CfgStatus parseconfig_file(std::string_view name, bool* opened = nullptr);

// Index of a keyword in cfgverbs ignoring case, or -1.
int GetVerbNum(std::string_view keyword);
extern const std::array<std::string_view, 55> cfgverbs;

// Include files nest at most this deep.
constexpr int kMaxIncludeDepth = 16;

// Puts every global the configuration fills back to its start (defaults,
// empty lists, no areas, default colours, no pending key bindings).
void reset_configuration();

}  // namespace tumek
