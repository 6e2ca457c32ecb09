// The Version 7 nodelist files, as the lookups read them and the compiler
// writes them. All numbers are little-endian.
//
// Index file (node index and sysop index alike):
//   control block at offset 0: u16 block size, u32 root block, 24 bytes
//   not used (30 bytes). Block n lies at n x block size; blocks hold at
//   most 512 bytes.
//   block head (16 bytes): u32 lower child (-1 marks a leaf), two u32
//   links not used, s16 entry count, u16 not used.
//   index entry (12 bytes): u16 key offset (from the block start), u16 key
//   length, u32 not used, u32 child block holding the keys from this key up
//   to the next entry's key; keys below the first entry's key are in the
//   head's lower child.
//   leaf entry (8 bytes): u16 key offset, u16 key length, u32 offset of the
//   node's record in the data file.
//   Node-index key: s16 zone, net, node, point (6 bytes or less: point 0).
//   Sysop-index key: "Last, First Middle", no terminator, compared
//   without regard to case.
//
// Data record, at the offset a leaf gives:
//   0 zone, 2 net, 4 node, 6 hub node (a point record: the point number),
//   8 call cost, 10 message fee, 12 node flags (1000 hex: a point record),
//   14 modem type, 15 phone length, 16 password length, 17 system-name
//   length, 18 sysop-name length, 19 location length (unpacked
//   characters), 20 packed-text length (bytes), 21 baud rate; then the
//   phone number, the session password and the packed text holding system
//   name, sysop name and location one after the other.
//
// Packed text: each 16-bit word w holds three characters of kPackTable,
// at (w / 1600) % 40, (w / 40) % 40 and w % 40.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msgbase/fileio.h"

namespace tumek::v7 {

constexpr size_t kBlockMax = 512;
constexpr size_t kControlSize = 30;
constexpr size_t kBlockHead = 16;
constexpr size_t kIndexEntry = 12;
constexpr size_t kLeafEntry = 8;
constexpr size_t kNodeKeySize = 8;
constexpr size_t kRecordFixed = 22;
constexpr uint32_t kLeafMark = 0xFFFFFFFFu;

// Node flags.
constexpr uint16_t kFlagHub = 0x0001;
constexpr uint16_t kFlagHost = 0x0002;
constexpr uint16_t kFlagRegion = 0x0004;
constexpr uint16_t kFlagZone = 0x0008;
constexpr uint16_t kFlagPoint = 0x1000;

// Record field offsets.
constexpr size_t kRecHub = 6;
constexpr size_t kRecFlags = 12;
constexpr size_t kRecPhoneLen = 15;
constexpr size_t kRecPasswordLen = 16;
constexpr size_t kRecSystemLen = 17;
constexpr size_t kRecSysopLen = 18;
constexpr size_t kRecLocationLen = 19;
constexpr size_t kRecPackedLen = 20;

// 39 characters are defined; the 40th code, which no packer writes, is
// read as a blank.
constexpr char kPackTable[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789 ";
static_assert(sizeof kPackTable == 41);

}  // namespace tumek::v7
