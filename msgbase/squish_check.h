// A small reader of Squish files for the tests, written apart from the
// base's own code so that the two check each other: the base header, the
// index, the message chain walked from its first frame, the free chain, and
// every message with its control information and text.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace tumek::squish_check {

struct Msg {
  uint32_t offset = 0, next = 0, prev = 0, frame_length = 0, msg_length = 0, clen = 0;
  uint16_t type = 0;
  uint32_t attr = 0;
  std::string from, to, subject, date_text, control, text;
  uint16_t orig[4] = {}, dest[4] = {};
  uint32_t date_written = 0, date_arrived = 0, reply_to = 0, umsgid = 0;
  uint32_t replies[9] = {};
};

struct Free {
  uint32_t offset = 0, frame_length = 0;
};

struct Base {
  size_t sqd_size = 0, sqi_size = 0;
  uint32_t num_msg = 0, high_msg = 0, uid = 0, begin = 0, last = 0, free = 0, last_free = 0, end = 0;
  std::vector<uint32_t> index_offsets, index_uids, index_hashes;  // the first num_msg records
  std::vector<Msg> chain;   // along the message chain from begin
  std::vector<Free> frees;  // along the free chain
  bool chain_ok = true;     // every link back matches, no loop, ends at `last`
  bool tiled = true;        // the frames cover 256 .. end without a gap
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t u32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

inline uint16_t u16(const std::string& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

inline std::string cstr(const std::string& b, size_t at, size_t width) {
  std::string s = b.substr(at, width);
  return s.substr(0, s.find('\0'));
}

// The to-name hash: lower-case A-Z only, shift by four, fold the top bits in.
inline uint32_t hash(const std::string& name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h << 4) + c;
    if (uint32_t g = h & 0xF0000000u) h |= g | (g >> 24);
  }
  return h & 0x7FFFFFFFu;
}

inline Msg read_frame(const std::string& d, uint32_t at) {
  Msg m;
  m.offset = at;
  m.next = u32(d, at + 4);
  m.prev = u32(d, at + 8);
  m.frame_length = u32(d, at + 12);
  m.msg_length = u32(d, at + 16);
  m.clen = u32(d, at + 20);
  m.type = u16(d, at + 24);
  const size_t x = at + 28;
  if (m.type != 0 || x + 238 > d.size()) return m;
  m.attr = u32(d, x);
  m.from = cstr(d, x + 4, 36);
  m.to = cstr(d, x + 40, 36);
  m.subject = cstr(d, x + 76, 72);
  for (int i = 0; i < 4; ++i) {
    m.orig[i] = u16(d, x + 148 + 2 * static_cast<size_t>(i));
    m.dest[i] = u16(d, x + 156 + 2 * static_cast<size_t>(i));
  }
  m.date_written = u32(d, x + 164);
  m.date_arrived = u32(d, x + 168);
  m.reply_to = u32(d, x + 174);
  for (int i = 0; i < 9; ++i) m.replies[i] = u32(d, x + 178 + 4 * static_cast<size_t>(i));
  m.umsgid = u32(d, x + 214);
  m.date_text = cstr(d, x + 218, 20);
  if (m.msg_length >= 238 + m.clen) {
    m.control = d.substr(x + 238, m.clen);
    m.text = d.substr(x + 238 + m.clen, m.msg_length - 238 - m.clen);
  }
  return m;
}

inline Base read(const std::string& path) {
  Base b;
  const std::string d = slurp(path + ".sqd"), i = slurp(path + ".sqi");
  b.sqd_size = d.size();
  b.sqi_size = i.size();
  b.num_msg = u32(d, 4);
  b.high_msg = u32(d, 8);
  b.uid = u32(d, 20);
  b.begin = u32(d, 104);
  b.last = u32(d, 108);
  b.free = u32(d, 112);
  b.last_free = u32(d, 116);
  b.end = u32(d, 120);
  for (size_t r = 0; r < b.num_msg && (r + 1) * 12 <= i.size(); ++r) {
    b.index_offsets.push_back(u32(i, r * 12));
    b.index_uids.push_back(u32(i, r * 12 + 4));
    b.index_hashes.push_back(u32(i, r * 12 + 8));
  }
  std::set<uint32_t> seen;
  uint32_t prev = 0;
  for (uint32_t at = b.begin; at != 0 && at + 28 <= d.size(); at = u32(d, at + 4)) {
    if (!seen.insert(at).second || u32(d, at) != 0xAFAE4453u || u32(d, at + 8) != prev) {
      b.chain_ok = false;
      break;
    }
    b.chain.push_back(read_frame(d, at));
    prev = at;
  }
  if (prev != b.last) b.chain_ok = false;
  prev = 0;
  for (uint32_t at = b.free; at != 0 && at + 28 <= d.size(); at = u32(d, at + 4)) {
    if (!seen.insert(at).second || u32(d, at + 8) != prev || u16(d, at + 24) != 1) {
      b.chain_ok = false;
      break;
    }
    b.frees.push_back({at, u32(d, at + 12)});
    prev = at;
  }
  if (prev != b.last_free) b.chain_ok = false;
  uint64_t at = 256;
  while (at < b.end && at + 28 <= d.size() && u32(d, at) == 0xAFAE4453u) at += 28 + u32(d, at + 12);
  b.tiled = at == b.end && b.end == d.size();
  return b;
}

}  // namespace tumek::squish_check
