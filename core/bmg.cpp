// Substring matcher: a cheap first-character test at each position, then the
// whole pattern.
#include "core/bmg.h"

#include <cctype>

#include "core/strextra.h"

namespace tumek {

std::optional<size_t> bmg_find(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return std::nullopt;
  if (pattern.empty()) return 0;
  const int first = std::tolower(static_cast<unsigned char>(pattern[0]));
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != first) continue;
    if (strncmpi(text.substr(i), pattern, pattern.size()) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace tumek
