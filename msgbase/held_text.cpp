/*
 * Keeps one text in memory and hands it out from a moving offset until the end empties the holder.
 */
#include "msgbase/held_text.h"

#include <algorithm>
#include <utility>

namespace tumek {

void HeldText::Hold(std::string text) {
  data_ = std::move(text);
  pos_ = 0;
  active_ = true;
}

void HeldText::Clear() {
  active_ = false;
  data_.clear();
  pos_ = 0;
}

std::optional<std::string> HeldText::NextLine() {
  if (!active_) return std::nullopt;
  if (pos_ >= data_.size()) {
    Clear();
    return std::string();
  }
  const size_t lf = data_.find('\n', pos_);
  const size_t end = lf == std::string::npos ? data_.size() : lf + 1;
  // A line of 5000 bytes, line feed included, comes out as 4095 and then 905.
  const size_t len = std::min(end - pos_, kTextBlock);
  std::string line = data_.substr(pos_, len);
  pos_ += len;
  return line;
}

std::string WithDamageNote(std::string text, const std::string& damage) {
  if (damage.empty()) return text;
  // Without this CR the note would run on from an unfinished last line.
  if (!text.empty() && text.back() != '\r') text += '\r';
  return text + "*** Damaged message: " + damage + " ***\r";
}

}  // namespace tumek
