// Substring matcher: a cheap first-character test at each position, then the
// whole pattern.
#include "core/bmg.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/strextra.h"

namespace tumek {

namespace {

std::string search_string;

}  // namespace

std::optional<size_t> bmg_find(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return std::nullopt;
  if (pattern.empty()) return 0;
  const unsigned char first = static_cast<unsigned char>(pattern[0]);
  const int lower = std::tolower(first), upper = std::toupper(first);
  const char* const begin = text.data();
  const size_t last_start = text.size() - pattern.size();
  // memchr finds the candidates of each case far faster than a byte loop;
  // the nearer of the two is tried first.
  const char* lo = static_cast<const char*>(std::memchr(begin, lower, last_start + 1));
  const char* up = lower == upper ? nullptr : static_cast<const char*>(std::memchr(begin, upper, last_start + 1));
  while (lo != nullptr || up != nullptr) {
    const bool take_lo = up == nullptr || (lo != nullptr && lo < up);
    const char* at = take_lo ? lo : up;
    const size_t i = static_cast<size_t>(at - begin);
    if (strncmpi(text.substr(i), pattern, pattern.size()) == 0) return i;
    const size_t rest = last_start - i;
    const char* next = rest == 0 ? nullptr : static_cast<const char*>(std::memchr(at + 1, take_lo ? lower : upper, rest));
    (take_lo ? lo : up) = next;
  }
  return std::nullopt;
}

void bmg_setsearch(std::string_view pattern) { search_string.assign(pattern); }

std::optional<size_t> bmg_search(std::string_view text) { return bmg_find(text, search_string); }

}  // namespace tumek
