// The quick look at stored text bytes.
#include "msgtext/stored_scan.h"

#include <algorithm>
#include <string>

#include "core/utf8.h"

namespace tumek {

StoredTextScan::StoredTextScan(std::string_view pattern)
    : pattern_(pattern),
      usable_(pattern_.ascii() && !pattern.empty() && pattern.find_first_of("?\n") == std::string_view::npos),
      has_blank_(pattern.find(' ') != std::string_view::npos) {}

bool StoredTextScan::piece_may_hold(std::string_view bytes) const {
  // A tab is shown as blanks, which a pattern with a blank may meet.
  if (has_blank_ && bytes.find('\t') != std::string_view::npos) return true;
  if (bytes.find('\x8D') == std::string_view::npos) return pattern_.find(bytes).has_value();
  std::string without_soft(bytes);
  std::erase(without_soft, '\x8D');
  return pattern_.find(without_soft).has_value();
}

bool StoredTextScan::may_hold(const MsgBaseOps& base, uint32_t n) const {
  if (!usable_) {
    base.MsgClose();
    return true;
  }
  const size_t keep = pattern_.length();  // bytes: the pattern is ASCII
  bool found = false;
  // The end of the pieces so far (as many bytes as the pattern has, soft
  // returns apart), for a pattern that runs on into the next piece of an
  // over-long line.
  std::string tail;
  while (std::optional<std::string> piece = base.ReadText(n)) {
    if (piece->empty()) break;
    std::string_view bytes = *piece;
    if (!tail.empty()) {
      tail += *piece;
      bytes = tail;
    }
    if (piece_may_hold(bytes)) {
      found = true;
      break;
    }
    if (bytes.back() == '\n') {
      tail.clear();  // the screen shows no match across lines
      continue;
    }
    size_t from = bytes.size();
    for (size_t kept = 0; from > 0 && kept < keep; --from) kept += bytes[from - 1] != '\x8D';
    tail = std::string(bytes.substr(from));
  }
  base.MsgClose();
  return found;
}

}  // namespace tumek
