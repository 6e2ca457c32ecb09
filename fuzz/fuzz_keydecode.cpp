// Feeds arbitrary byte streams to the key decoder, with the escape wait
// passing wherever the input says so. Every key that comes out must be a
// key code the program can take: an ordinary ASCII key (never NUL, line
// feed or DEL, which the decoder translates), a character key beyond ASCII,
// an extended key with a zero low byte, or a mouse report with a mouse code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "screen/keydecode.h"

namespace {

void Check(const std::vector<int>& keys) {
  for (int k : keys) {
    bool ordinary = k >= 1 && k <= 127 && k != 10 && k != 127;
    bool character = tumek::IsCharKey(k) && tumek::KeyChar(k) >= 0x80 && tumek::KeyChar(k) <= 0x10FFFF;
    bool extended = k > 255 && k <= 0xFFFF && (k & 0xFF) == 0;
    bool pad_enter = k == 13;
    bool mouse = tumek::IsMouseKey(k) && tumek::MouseKeyCode(k) >= tumek::kMouseRight &&
                 (k & ~(tumek::kMouseFlag | 0x0FFFFFFF)) == 0;
    if (!ordinary && !character && !extended && !pad_enter && !mouse) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pairs of bytes: the key byte, and a flag byte whose low bit lets the
  // escape wait pass after it. Odd-sized inputs decode in UTF-8 mode.
  tumek::KeyDecoder d;
  d.SetUtf8(size % 2 == 1);
  std::vector<int> keys;
  for (size_t i = 0; i + 1 < size; i += 2) {
    d.Add(data[i], keys);
    if (data[i + 1] & 1) d.Timeout(keys);
  }
  d.Timeout(keys);
  if (d.Pending()) std::abort();
  Check(keys);

  // The same bytes in one stream: plain text without Escape comes out as
  // its own characters.
  std::vector<int> plain;
  size_t expected = 0;
  tumek::KeyDecoder p;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 27) continue;
    p.Add(data[i], plain);
    if (data[i] != 0) ++expected;
  }
  p.Timeout(plain);
  if (plain.size() != expected) std::abort();
  Check(plain);
  return 0;
}
