// Wildcard matcher. A "*" is taken together with the pattern character after
// it, so "**" needs a literal "*" in the text.
#include "core/patmat.h"

namespace tumek {

int patmat(std::string_view text, std::string_view pattern) {
  while (!pattern.empty()) {
    if (pattern[0] == '*') {
      if (pattern.size() == 1) return 1;
      const char want = pattern[1];
      const std::string_view rest = pattern.substr(2);
      for (size_t i = 0; i < text.size(); ++i) {
        if ((want == '?' || text[i] == want) && patmat(text.substr(i + 1), rest)) return 1;
      }
      return 0;
    }
    if (text.empty()) return 0;
    if (pattern[0] != '?' && pattern[0] != text[0]) return 0;
    text.remove_prefix(1);
    pattern.remove_prefix(1);
  }
  return text.empty() ? 1 : 0;
}

}  // namespace tumek
