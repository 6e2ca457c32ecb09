// A message text a base reads whole (JAM, Squish) and hands out the way a
// *.msg text is read: a line at a time, each piece at most kTextBlock bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tumek {

class HeldText {
 public:
  static constexpr size_t kTextBlock = 4095;  // the longest piece of a line handed out

  // Holds `text` (line ends already in memory form) for NextLine.
  void Hold(std::string text);
  // A note in place of a text that cannot be read: "*** note ***".
  void HoldNote(const std::string& note) { Hold("*** " + note + " ***\n"); }
  void Clear();
  bool active() const { return active_; }
  // The next piece; at the end an empty line (as a *.msg text ends without
  // a last line end), after which nothing is held.
  std::optional<std::string> NextLine();

 private:
  bool active_ = false;
  std::string data_;
  size_t pos_ = 0;
};

// A stored text (line ends as stored, CR) with the damage found in it said
// after what could be read; the text unchanged when `damage` is empty.
std::string WithDamageNote(std::string text, const std::string& damage);

}  // namespace tumek
