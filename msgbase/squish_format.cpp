// Squish records: the base header, frame headers, message headers and index
// records, field by field; the control information and the hash.
#include "msgbase/squish_format.h"

#include <cstring>

#include "core/date.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

// Bytes with no entry here, such as 24 to 103 between kUid and kBeginFrame, are neither parsed nor
// built.
enum BaseField : size_t {
  kLen = 0, kNumMsg = 4, kHighMsg = 8, kSkipMsg = 12, kHighWater = 16, kUid = 20, kBeginFrame = 104,
  kLastFrame = 108, kFreeFrame = 112, kLastFreeFrame = 116, kEndFrame = 120, kMaxMsg = 124, kKeepDays = 128,
  kFrameSizeField = 130,
};

// From kReplyTo on, the 32-bit fields start at offsets that are not multiples of four, so a padded
// struct laid over the bytes would not match. The last field ends at 218 + 20 = 238, which is
// kSqMsgSize.
enum MsgField : size_t {
  kAttr = 0, kFrom = 4, kTo = 40, kSubj = 76, kOrig = 148, kDest = 156, kWritten = 164, kArrived = 168,
  kUtcOfs = 172, kReplyTo = 174, kRepliesAt = 178, kUmsgid = 214, kDateText = 218,
};
constexpr size_t kNameWidth = 36, kSubjWidth = 72, kDateWidth = 20;
constexpr uint32_t kMaxMessages = 1000000;
// Exclusive: sq_check_base takes lengths from 256 to 1023.
constexpr size_t kMaxBaseLength = 1024;

// Filled by position, so the order must stay that of SqAddress's members.
SqAddress parse_address(const uint8_t* p) { return {get16(p), get16(p + 2), get16(p + 4), get16(p + 6)}; }

void build_address(const SqAddress& a, uint8_t* p) {
  put16(p, a.zone);
  put16(p + 2, a.net);
  put16(p + 4, a.node);
  put16(p + 6, a.point);
}

}  // namespace

SqBaseHeader sq_parse_base(const uint8_t* p) {
  SqBaseHeader h;
  h.length = get16(p + kLen);
  h.num_msg = get32(p + kNumMsg);
  h.high_msg = get32(p + kHighMsg);
  h.skip_msg = get32(p + kSkipMsg);
  h.high_water = get32(p + kHighWater);
  h.uid = get32(p + kUid);
  h.begin_frame = get32(p + kBeginFrame);
  h.last_frame = get32(p + kLastFrame);
  h.free_frame = get32(p + kFreeFrame);
  h.last_free_frame = get32(p + kLastFreeFrame);
  h.end_frame = get32(p + kEndFrame);
  h.max_msg = get32(p + kMaxMsg);
  h.keep_days = get16(p + kKeepDays);
  h.frame_size = get16(p + kFrameSizeField);
  return h;
}

// Nothing is cleared first, unlike in sq_build_message: p should hold the header as read from the
// file, or zeros for a new base, since bytes outside the named fields stay as they were.
void sq_build_base(const SqBaseHeader& h, uint8_t* p) {
  put16(p + kLen, h.length);
  put32(p + kNumMsg, h.num_msg);
  put32(p + kHighMsg, h.high_msg);
  put32(p + kSkipMsg, h.skip_msg);
  put32(p + kHighWater, h.high_water);
  put32(p + kUid, h.uid);
  put32(p + kBeginFrame, h.begin_frame);
  put32(p + kLastFrame, h.last_frame);
  put32(p + kFreeFrame, h.free_frame);
  put32(p + kLastFreeFrame, h.last_free_frame);
  put32(p + kEndFrame, h.end_frame);
  put32(p + kMaxMsg, h.max_msg);
  put16(p + kKeepDays, h.keep_days);
  put16(p + kFrameSizeField, h.frame_size);
}

// The id is copied, not compared with kSqFrameId; a caller has to do that before relying on the
// links and lengths.
SqFrame sq_parse_frame(const uint8_t* p) {
  return SqFrame{.id = get32(p), .next = get32(p + 4), .prev = get32(p + 8), .frame_length = get32(p + 12),
                 .msg_length = get32(p + 16), .clen = get32(p + 20), .type = get16(p + 24)};
}

void sq_build_frame(const SqFrame& f, uint8_t* p) {
  put32(p, f.id);
  put32(p + 4, f.next);
  put32(p + 8, f.prev);
  put32(p + 12, f.frame_length);
  put32(p + 16, f.msg_length);
  put32(p + 20, f.clen);
  put16(p + 24, f.type);
  // Fills the last two of the 28 bytes, which sq_parse_frame does not read, so that no leftover
  // buffer content gets stored.
  put16(p + 26, 0);
}

SqMessage sq_parse_message(const uint8_t* p) {
  SqMessage m;
  m.attr = get32(p + kAttr);
  m.from = fixed_text(p + kFrom, kNameWidth);
  m.to = fixed_text(p + kTo, kNameWidth);
  m.subject = fixed_text(p + kSubj, kSubjWidth);
  m.orig = parse_address(p + kOrig);
  m.dest = parse_address(p + kDest);
  // The stamps stay raw, so building the message again stores the same four bytes; sq_date turns
  // them into a time.
  std::memcpy(m.date_written.data(), p + kWritten, 4);
  std::memcpy(m.date_arrived.data(), p + kArrived, 4);
  // The cast restores the sign: a stored 0xFFC4 becomes -60.
  m.utc_offset = static_cast<int16_t>(get16(p + kUtcOfs));
  m.reply_to = get32(p + kReplyTo);
  for (int i = 0; i < kSqReplies; ++i) m.replies[static_cast<size_t>(i)] = get32(p + kRepliesAt + 4 * static_cast<size_t>(i));
  m.umsgid = get32(p + kUmsgid);
  m.date_text = fixed_text(p + kDateText, kDateWidth);
  return m;
}

void sq_build_message(const SqMessage& m, uint8_t* p) {
  // The zero fill supplies the terminators, because the text fields below are given one byte less
  // than their width.
  std::memset(p, 0, kSqMsgSize);
  put32(p + kAttr, m.attr);
  // Names and subject keep their last byte for the terminating zero.
  put_fixed_text(p + kFrom, kNameWidth - 1, m.from);
  put_fixed_text(p + kTo, kNameWidth - 1, m.to);
  put_fixed_text(p + kSubj, kSubjWidth - 1, m.subject);
  build_address(m.orig, p + kOrig);
  build_address(m.dest, p + kDest);
  std::memcpy(p + kWritten, m.date_written.data(), 4);
  std::memcpy(p + kArrived, m.date_arrived.data(), 4);
  put16(p + kUtcOfs, static_cast<uint16_t>(m.utc_offset));
  put32(p + kReplyTo, m.reply_to);
  for (int i = 0; i < kSqReplies; ++i) put32(p + kRepliesAt + 4 * static_cast<size_t>(i), m.replies[static_cast<size_t>(i)]);
  put32(p + kUmsgid, m.umsgid);
  // A date such as "01 Mar 24  09:37:00" has 19 characters, exactly what is left beside the zero.
  put_fixed_text(p + kDateText, kDateWidth - 1, m.date_text);
}

SqIndex sq_parse_index(const uint8_t* p) { return {get32(p), get32(p + 4), get32(p + 8)}; }

void sq_build_index(const SqIndex& i, uint8_t* p) {
  put32(p, i.offset);
  put32(p + 4, i.umsgid);
  put32(p + 8, i.hash);
}

// Gives the first fault found. It looks at the header's numbers alone; whether a frame really
// stands at an offset is not tested here.
std::string sq_check_base(const SqBaseHeader& h) {
  if (h.length < kSqBaseSize || h.length >= kMaxBaseLength) return "the base header has a wrong length";
  // A size of 0 is accepted as well as 28.
  if (h.frame_size != 0 && h.frame_size != kSqFrameSize) return "the base header names a wrong frame header size";
  // With a next UMSGID of 31, a count of 5000 in both fields is refused. A uid of 0 skips that
  // comparison.
  if (h.num_msg != h.high_msg || h.num_msg > kMaxMessages || (h.uid != 0 && h.num_msg > h.uid))
    return "the base header's message counts disagree";
  if (h.end_frame < kSqBaseSize) return "the base header's end of data lies inside the header";
  // This relies on the end_frame test above, as end_frame is the upper bound for each offset; 0
  // means an absent chain.
  for (uint32_t f : {h.begin_frame, h.last_frame, h.free_frame, h.last_free_frame}) {
    if (f != 0 && (f < kSqBaseSize || f > h.end_frame)) return "a chain in the base header starts outside the data";
  }
  // Count, first frame and last frame must be all zero or all non-zero: no messages but a first
  // frame at 256 fails on the first half.
  if ((h.num_msg == 0) != (h.begin_frame == 0) || (h.begin_frame == 0) != (h.last_frame == 0))
    return "the base header's message chain disagrees with its count";
  if ((h.free_frame == 0) != (h.last_free_frame == 0)) return "the base header's free chain has one end only";
  return {};
}

// Folds ASCII capitals only; bytes from 0x80 up, such as Cyrillic letters in CP866, are hashed as
// they are. "Me" gives 0x6D, then 0x6D0 + 0x65 = 0x735.
uint32_t sq_hash(std::string_view name) {
  uint32_t h = 0;
  for (char ch : name) {
    if (ch == '\0') break;
    auto c = static_cast<uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    h = (h << 4) + c;
    // The top four bits are also copied into bits 4 to 7, so 0x12345608 becomes 0x12345618. They
    // are not cleared here; the next shift pushes them out.
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  // Bit 31 is left free for the index's received mark, so a comparison with a stored hash has to
  // mask that bit.
  return h & 0x7FFFFFFFu;
}

std::string sq_text_with_control_lines(std::string_view control, std::string_view text) {
  std::string out;
  // The 8 spare bytes are for the added CRs, one per line; more lines only make the string grow.
  out.reserve(control.size() + text.size() + 8);
  // Each control line runs from its 0x01 to the next one; stray zero bytes
  // (some writers end the block with one) are no part of a line.
  size_t pos = control.find('\x01');
  // Anything before the first 0x01 is dropped.
  while (pos != std::string_view::npos) {
    const size_t next = control.find('\x01', pos + 1);
    std::string_view line = control.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    while (!line.empty() && (line.back() == '\0' || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // A lone 0x01 with nothing after it gives no line.
    if (line.size() > 1) {
      out += line;
      out += '\r';
    }
    pos = next;
  }
  out += text;
  return out;
}

// Undoes the joining above: "\x01MSGID: a\r\x01PID: T\rBody\r" gives the control "\x01MSGID:
// a\x01PID: T" and the text "Body\r".
SqSplitText sq_split_text(std::string_view stored) {
  SqSplitText s;
  size_t pos = 0;
  // Stops at the first line without a leading 0x01, so control lines further down, after the body,
  // remain in the text.
  while (pos < stored.size() && stored[pos] == '\x01') {
    const size_t end = stored.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) break;  // a lone last line stays text
    // The line end is left out, since the next 0x01 marks where a line stops.
    s.control.append(stored.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one line end; otherwise the LF would stop the loop and begin the text.
    if (stored[end] == '\r' && pos < stored.size() && stored[pos] == '\n') ++pos;
  }
  s.text.assign(stored.substr(pos));
  return s;
}

// The text comes first because a DOS stamp counts in steps of two seconds and cannot hold
// 23:59:59. An empty text, or one that parsedate gives no positive time for, leads to the stamp.
time_t sq_date(const std::array<uint8_t, 4>& stamp, std::string_view text) {
  if (!text.empty()) {
    const time_t t = parsedate(text);
    if (t > 0) return t;
  }
  DosStamp s;
  std::memcpy(s.data(), stamp.data(), 4);
  return dosdateToTimeT(s);
}

}  // namespace tumek
