// Text normaliser and rotation.
#include "core/normalc.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tumek {

int stripSoft = 0;
int rot13 = 0;

namespace {

constexpr unsigned char kSoftReturn = 0x8D;

constexpr char rotate(int mode, char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (mode == 1) {
    if ((u >= 'A' && u <= 'M') || (u >= 'a' && u <= 'm')) return static_cast<char>(u + 13);
    if ((u >= 'N' && u <= 'Z') || (u >= 'n' && u <= 'z')) return static_cast<char>(u - 13);
  } else if (mode == 2) {
    if (u >= 33 && u <= 126) return static_cast<char>(u + 47 <= 126 ? u + 47 : u - 47);
  }
  return c;
}

// What one input byte becomes under a rotation mode: dropped, or the byte
// written in its place.
struct ByteMap {
  std::array<char, 256> out{};
  std::array<unsigned char, 256> keep{};
};

constexpr ByteMap make_map(bool strip, int mode) {
  ByteMap m;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const auto i = static_cast<size_t>(b);
    m.keep[i] = !(b == '\n' || (strip && b == kSoftReturn));
    m.out[i] = b == '\r' ? '\n' : rotate(mode, c);
  }
  return m;
}

// Indexed by [strip][mode]; a mode other than 1 or 2 rotates nothing.
constexpr ByteMap kMaps[2][3] = {
    {make_map(false, 0), make_map(false, 1), make_map(false, 2)},
    {make_map(true, 0), make_map(true, 1), make_map(true, 2)},
};

size_t map_bytes(const unsigned char* in, size_t n, char* out, const ByteMap& m) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = in[i];  // read before the write: `out` may be `in`
    out[o] = m.out[b];
    o += m.keep[b];
  }
  return o;
}

// Most text has no byte to drop and nothing to rotate: such a chunk only has
// its carriage returns turned into line feeds. Working on fixed chunks in
// local arrays lets the compiler do each step on many bytes at once.
constexpr size_t kChunk = 32;

bool chunk_drops(const unsigned char* c, unsigned char strip) {
  unsigned char any = 0;
  for (size_t j = 0; j < kChunk; ++j) {
    any |= static_cast<unsigned char>((c[j] == '\n') | (strip & (c[j] == kSoftReturn)));
  }
  return any != 0;
}

// Carriage return to line feed by flipping the bits in which they differ:
// without a branch the compiler handles the chunk many bytes at a time.
void chunk_line_ends(const unsigned char* c, char* done) {
  constexpr unsigned char kFlip = '\r' ^ '\n';
  for (size_t j = 0; j < kChunk; ++j) {
    done[j] = static_cast<char>(c[j] ^ (static_cast<unsigned char>(-(c[j] == '\r')) & kFlip));
  }
}

// Normalizes a whole chunk at `p` with no rotation.
size_t plain_chunk(const unsigned char* p, char* out, unsigned char strip, const ByteMap& map) {
  unsigned char c[kChunk];
  std::memcpy(c, p, kChunk);
  if (chunk_drops(c, strip)) return map_bytes(c, kChunk, out, map);
  char done[kChunk];
  chunk_line_ends(c, done);
  std::memcpy(out, done, kChunk);
  return kChunk;
}

// What the chunks leave goes eight bytes at a time in a 64-bit word.
constexpr uint64_t kEveryByte = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;

// The top bit set in each byte of `v` that equals `b`, and in no other.
uint64_t bytes_equal(uint64_t v, unsigned char b) {
  const uint64_t t = v ^ (kEveryByte * b);
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

size_t plain_word(const unsigned char* p, char* out, uint64_t strip_mask, const ByteMap& map) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if (bytes_equal(v, '\n') | (bytes_equal(v, kSoftReturn) & strip_mask)) return map_bytes(p, sizeof v, out, map);
  v ^= (bytes_equal(v, '\r') >> 7) * static_cast<unsigned char>('\r' ^ '\n');
  std::memcpy(out, &v, sizeof v);
  return sizeof v;
}

}  // namespace

char handle_rot(char c) { return rotate(rot13, c); }

size_t normalize_into(std::string_view in, char* out) {
  const bool strip = stripSoft != 0;
  const int mode = rot13 == 1 || rot13 == 2 ? rot13 : 0;
  const ByteMap& map = kMaps[strip][mode];
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0, o = 0;
  if (mode != 0) return map_bytes(p, n, out, map);
  for (; i + kChunk <= n; i += kChunk) o += plain_chunk(p + i, out + o, strip, map);
  const uint64_t strip_mask = strip ? ~uint64_t{0} : 0;
  for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) o += plain_word(p + i, out + o, strip_mask, map);
  return o + map_bytes(p + i, n - i, out + o, map);
}

void normalize_append(std::string& out, std::string_view in) {
  const size_t had = out.size();
  out.resize(had + in.size());
  out.resize(had + normalize_into(in, out.data() + had));
}

void normalize(std::string& text) { text.resize(normalize_into(text, text.data())); }

}  // namespace tumek
