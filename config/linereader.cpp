// Bounded line reading.
#include "config/linereader.h"

namespace tumek {

bool read_config_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  if (!in.good() || !buf) return false;
  bool any = false;
  bool cut = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // Reading through the buffer bypasses the stream's state, so the end is recorded by hand.
      in.setstate(std::ios::eofbit);
      break;
    }
    // Set before the line feed test, so an empty line still returns true.
    any = true;
    if (c == '\n') break;
    if (c == '\0') cut = true;
    if (!cut && line.size() < kMaxConfigLine) line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace tumek
