// The records of a Squish base, read and built field by field; the base
// itself is in squish.h. All numbers are little-endian.
//
// <base>.sqd: a 256-byte base header, then frames, each a 28-byte frame
//   header and `frame_length` bytes after it.
//   base header: 0 length (256, 16 bits)  4 messages  8 highest message
//     (= messages)  12 messages kept when trimming  16 high-water mark
//     20 next UMSGID  24 base name (80 bytes)  104 first message frame
//     108 last message frame  112 first free frame  116 last free frame
//     120 end of the used file  124 most messages kept  128 days kept
//     (16 bits)  130 frame header size (28, 16 bits)
//   frame header: 0 id 0xAFAE4453  4 next frame  8 previous frame  12 frame
//     length  16 used length (238 + control length + text length)
//     20 control length  24 frame type (16 bits: 0 message, 1 free,
//     3 being rewritten)
//   message (238 bytes after the frame header): 0 attributes (32 bits; the
//     low 16 are the Fido attribute word)  4 from (36)  40 to (36)
//     76 subject (72)  148 origin, 156 destination: zone, net, node,
//     point (16 bits each)  164 date written, 168 date arrived (DOS date
//     word, time word)  172 UTC offset (16 bits)  174 reply-to UMSGID
//     178 nine reply UMSGIDs  214 UMSGID  218 date text (20)
//   then the control information: "\x01NAME: value" runs without line ends,
//   then the text, lines ended by CR.
// <base>.sqi: 12 bytes per message in chain order: frame offset, UMSGID and
//   the hash of the lower-cased recipient (bit 31 set once received).
// <base>.sql: one 32-bit UMSGID per user, the last message read.
//
// Frame offsets are positions in .sqd; 0 is "none".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

constexpr size_t kSqBaseSize = 256;
constexpr size_t kSqFrameSize = 28;
constexpr size_t kSqMsgSize = 238;
constexpr size_t kSqIndexSize = 12;
constexpr uint32_t kSqFrameId = 0xAFAE4453;
constexpr int kSqReplies = 9;

enum SqFrameType : uint16_t { SQ_FRAME_MSG = 0, SQ_FRAME_FREE = 1, SQ_FRAME_LZSS = 2, SQ_FRAME_UPDATE = 3 };

// Attribute bits above the Fido word.
enum SqAttr : uint32_t { SQ_SCANNED = 0x00010000, SQ_UID_VALID = 0x00020000, SQ_LOCKED = 0x40000000 };

struct SqBaseHeader {
  uint32_t num_msg = 0, high_msg = 0, skip_msg = 0, high_water = 0, uid = 1;
  uint32_t begin_frame = 0, last_frame = 0, free_frame = 0, last_free_frame = 0, end_frame = kSqBaseSize;
  uint32_t max_msg = 0;
  uint16_t length = kSqBaseSize, keep_days = 0, frame_size = kSqFrameSize;
};

struct SqFrame {
  uint32_t id = kSqFrameId, next = 0, prev = 0, frame_length = 0, msg_length = 0, clen = 0;
  uint16_t type = SQ_FRAME_MSG;
};

struct SqAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct SqMessage {
  uint32_t attr = 0;
  std::string from, to, subject;  // stored bytes up to the first zero
  SqAddress orig, dest;
  std::array<uint8_t, 4> date_written{}, date_arrived{};
  int16_t utc_offset = 0;
  uint32_t reply_to = 0;
  std::array<uint32_t, kSqReplies> replies{};
  uint32_t umsgid = 0;
  std::string date_text;  // "01 Mar 24  09:37:00"
};

struct SqIndex {
  uint32_t offset = 0, umsgid = 0, hash = 0;
};

// Readers of stored bytes (which must be at least the record's size) and
// builders of the stored form.
SqBaseHeader sq_parse_base(const uint8_t* p);
void sq_build_base(const SqBaseHeader& h, uint8_t* p);  // 256 bytes; keeps unknown bytes of p
SqFrame sq_parse_frame(const uint8_t* p);
void sq_build_frame(const SqFrame& f, uint8_t* p);
SqMessage sq_parse_message(const uint8_t* p);
void sq_build_message(const SqMessage& m, uint8_t* p);  // 238 bytes
SqIndex sq_parse_index(const uint8_t* p);
void sq_build_index(const SqIndex& i, uint8_t* p);

// What is wrong with a base header ("" when nothing): sizes and frame
// offsets that no base holds.
std::string sq_check_base(const SqBaseHeader& h);

// The hash of a recipient name as the index keeps it.
uint32_t sq_hash(std::string_view name);

// The control information as the control lines a *.msg text carries at its
// top ("\x01MSGID: ...\r" each), then the text as stored.
std::string sq_text_with_control_lines(std::string_view control, std::string_view text);

// A text as the message writer gives it: its leading control lines become
// the control information, the rest is the text.
struct SqSplitText {
  std::string control;
  std::string text;
};
SqSplitText sq_split_text(std::string_view stored);

// The date of a stored message: its date text where that reads, else the
// DOS stamp.
time_t sq_date(const std::array<uint8_t, 4>& stamp, std::string_view text);

}  // namespace tumek
