// Fuzzes the spelling word splitter with any line of message text: every
// word lies inside the line, in order, begins and ends between characters,
// and holds no blank.
#include <cstdint>
#include <string_view>

#include "core/utf8.h"
#include "spell/words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  size_t last_end = 0;
  for (const WordSpan& w : SpellWords(line)) {
    if (w.begin < last_end || w.end <= w.begin || w.end > line.size()) __builtin_trap();
    const std::string_view word = line.substr(w.begin, w.end - w.begin);
    if (word.find_first_of(" \t\n\r") != std::string_view::npos) __builtin_trap();
    if (IsValidUtf8(line) && !IsValidUtf8(word)) __builtin_trap();
    last_end = w.end;
  }
  return 0;
}
