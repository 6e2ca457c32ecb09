// A small reader of JAM files for the tests, written apart from the base's
// own code so that the two check each other: the header block, the index,
// every header it points at with its subfields, and the texts.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tumek::jam_check {

struct Msg {
  bool found = false;  // a header with the signature was at the index's offset
  uint32_t offset = 0, subfield_len = 0, number = 0, attribute = 0;
  uint32_t reply_to = 0, reply_first = 0, reply_next = 0, msgid_crc = 0, reply_crc = 0;
  uint32_t date_written = 0, text_offset = 0, text_length = 0;
  std::multimap<uint16_t, std::string> sub;
  std::string text;

  std::string one(uint16_t kind) const {
    auto it = sub.find(kind);
    return it == sub.end() ? std::string("<none>") : it->second;
  }
};

struct Base {
  bool signature = false;
  uint32_t mods = 0, active = 0, first = 0;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // name CRC, header offset
  std::map<uint32_t, Msg> msgs;                       // live index entries by number
  size_t jhr_size = 0;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t u32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

inline uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

inline Base read(const std::string& path) {
  Base base;
  const std::string jhr = slurp(path + ".jhr"), jdx = slurp(path + ".jdx"), jdt = slurp(path + ".jdt");
  base.jhr_size = jhr.size();
  base.signature = jhr.size() >= 1024 && jhr.compare(0, 4, std::string("JAM\0", 4)) == 0;
  base.mods = u32(jhr, 8);
  base.active = u32(jhr, 12);
  base.first = u32(jhr, 20);
  for (size_t i = 0; i + 8 <= jdx.size(); i += 8) base.index.emplace_back(u32(jdx, i), u32(jdx, i + 4));
  for (size_t i = 0; i < base.index.size(); ++i) {
    const uint32_t off = base.index[i].second;
    if (off == 0xFFFFFFFF) continue;
    Msg m;
    m.offset = off;
    if (off + 76 <= jhr.size() && jhr.compare(off, 4, std::string("JAM\0", 4)) == 0) {
      m.found = true;
      m.subfield_len = u32(jhr, off + 8);
      m.msgid_crc = u32(jhr, off + 16);
      m.reply_crc = u32(jhr, off + 20);
      m.reply_to = u32(jhr, off + 24);
      m.reply_first = u32(jhr, off + 28);
      m.reply_next = u32(jhr, off + 32);
      m.date_written = u32(jhr, off + 36);
      m.number = u32(jhr, off + 48);
      m.attribute = u32(jhr, off + 52);
      m.text_offset = u32(jhr, off + 60);
      m.text_length = u32(jhr, off + 64);
      size_t at = off + 76;
      const size_t end = std::min<size_t>(at + m.subfield_len, jhr.size());
      while (at + 8 <= end) {
        const uint32_t len = u32(jhr, at + 4);
        if (at + 8 + len > end) break;
        m.sub.emplace(u16(jhr, at), jhr.substr(at + 8, len));
        at += 8 + len;
      }
      if (m.text_offset <= jdt.size()) m.text = jdt.substr(m.text_offset, m.text_length);
    }
    base.msgs[base.first + static_cast<uint32_t>(i)] = m;
  }
  return base;
}

// CRC-32 of the lower-cased bytes, without the final inversion.
inline uint32_t crc(const std::string& s) {
  uint32_t c = 0xFFFFFFFF;
  for (char ch : s) {
    c ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(ch)));
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c;
}

}  // namespace tumek::jam_check
