// Small text helpers shared by the demo mail generators.
#pragma once

#include <string>
#include <string_view>

// The first letters of the first two words of a name, as quotes show them.
inline std::string initials(std::string_view name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (start && c != ' ') out += c;
    start = c == ' ';
  }
  return out.substr(0, 2);
}
