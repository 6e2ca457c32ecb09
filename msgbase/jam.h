// The JAM message base: four files sharing one base path; row 2 of msgdo.
// Numbers are little-endian 32-bit words unless said otherwise.
//
// <base>.jhr: a 1024-byte header block, then one message header each:
//   block:   0 "JAM\0"  4 date created  8 change counter  12 active
//            messages  16 password CRC  20 number of the first index entry
//   header:  0 "JAM\0"  4 revision (16 bits)  6 reserved (16 bits)
//            8 length of the subfields after the 76 fixed bytes
//           12 times read  16 MSGID CRC  20 REPLY CRC  24 reply-to
//           28 first reply  32 next reply (the reply chain runs through
//           the answers' next-reply fields)  36 date written  40 date
//           received  44 date processed (tossed)  48 message number
//           52 attributes  56 attributes 2  60 text offset in .jdt
//           64 text length  68 password CRC  72 cost
//   subfield: 16-bit kind, 16 bits zero, 32-bit length, the bytes.
// <base>.jdt: the texts, lines ended by CR, no terminating zero; control
//   information lives in the subfields, not in the text.
// <base>.jdx: 8 bytes per message number from the first on: the recipient
//   name's CRC and the header's offset in .jhr; both all ones once the
//   message is deleted.
// <base>.jlr: 16 bytes per user: CRC of the lower-cased name, user id
//   (the same CRC here), last read and highest read message number.
//
// Dates are seconds since 1970 of the local wall-clock time. CRCs are the
// CRC-32 of the lower-cased bytes without the final inversion.
//
// Every change holds a write lock on the first byte of .jhr, as JAM tossers
// take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msgrec.h"

namespace tumek {

constexpr size_t kJamInfoSize = 1024;
constexpr size_t kJamHeaderSize = 76;
constexpr size_t kJamSubfieldHead = 8;
constexpr size_t kJamIndexSize = 8;
constexpr size_t kJamLastReadSize = 16;
constexpr uint32_t kJamNone = 0xFFFFFFFF;

enum JamFieldKind : uint16_t {
  JAM_OADDRESS = 0, JAM_DADDRESS = 1, JAM_SENDERNAME = 2, JAM_RECEIVERNAME = 3, JAM_MSGID = 4,
  JAM_REPLYID = 5, JAM_SUBJECT = 6, JAM_PID = 7, JAM_TRACE = 8, JAM_ENCLOSEDFILE = 9,
  JAM_FTSKLUDGE = 2000, JAM_SEENBY2D = 2001, JAM_PATH2D = 2002, JAM_FLAGS = 2003, JAM_TZUTCINFO = 2004,
};

enum JamAttr : uint32_t {
  JAM_LOCAL = 0x1, JAM_INTRANSIT = 0x2, JAM_PRIVATE = 0x4, JAM_READ = 0x8, JAM_SENT = 0x10,
  JAM_KILLSENT = 0x20, JAM_ARCHIVESENT = 0x40, JAM_HOLD = 0x80, JAM_CRASH = 0x100, JAM_IMMEDIATE = 0x200,
  JAM_DIRECT = 0x400, JAM_GATE = 0x800, JAM_FILEREQUEST = 0x1000, JAM_FILEATTACH = 0x2000,
  JAM_TRUNCFILE = 0x4000, JAM_KILLFILE = 0x8000, JAM_RECEIPTREQ = 0x10000, JAM_CONFIRMREQ = 0x20000,
  JAM_ORPHAN = 0x40000, JAM_TYPELOCAL = 0x800000, JAM_TYPEECHO = 0x1000000, JAM_TYPENET = 0x2000000,
  JAM_DELETED = 0x80000000,
};

// Offsets of the header words that links and deletes change in place.
enum JamHeaderWord : size_t { JAM_WORD_REPLY_TO = 24, JAM_WORD_REPLY_FIRST = 28, JAM_WORD_REPLY_NEXT = 32,
                              JAM_WORD_ATTRIBUTE = 52 };

struct JamField {
  uint16_t kind = 0;
  std::string data;
};

// One message header: the fixed fields and the subfields in stored order.
struct JamHeader {
  uint16_t revision = 1;
  uint32_t times_read = 0;
  uint32_t msgid_crc = kJamNone;
  uint32_t reply_crc = kJamNone;
  uint32_t reply_to = 0;
  uint32_t reply_first = 0;
  uint32_t reply_next = 0;
  uint32_t date_written = 0;
  uint32_t date_received = 0;
  uint32_t date_processed = 0;
  uint32_t number = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t text_offset = 0;
  uint32_t text_length = 0;
  uint32_t password_crc = kJamNone;
  uint32_t cost = 0;
  std::vector<JamField> fields;

  const JamField* find(uint16_t kind) const;
};

// CRC of the lower-cased bytes, as names, MSGIDs and REPLYs are indexed.
uint32_t jam_crc(std::string_view text);

// Reads a header from `bytes` (the 76 fixed bytes and what follows); the
// subfields are taken up to the stored length or the end of `bytes`.
// Gives what is wrong with it ("" when nothing): a wrong signature, a
// subfield length past the header's end, a header cut short.
std::string jam_parse_header(std::string_view bytes, JamHeader& out);
// The stored form of `h`; the subfield length is counted from its fields.
std::string jam_build_header(const JamHeader& h);

// The message text as a *.msg file carries it (lines ended by CR): control
// lines made from the subfields, the stored text, then SEEN-BY, PATH and
// Via lines.
std::string jam_text_with_control_lines(const JamHeader& h, std::string_view body);

// A stored text as the message writer gives it, taken apart: control lines
// and SEEN-BY lines become subfields (INTL, FMPT and TOPT are kept apart,
// the addresses come from them), the rest is the text.
struct JamSplitText {
  std::vector<JamField> fields;
  std::string body;
  std::optional<std::string> intl;  // "dz:dn/dd oz:on/od"
  std::optional<int32_t> fmpt, topt;
};
JamSplitText jam_split_text(std::string_view stored);

// Attribute words: Fido bits -> JAM bits and back; JAM bits without a Fido
// counterpart are kept by writes (jam_merge_attributes).
uint32_t jam_attributes(MsgAttributes fido);
MsgAttributes fido_attributes(uint32_t jam);
uint32_t jam_merge_attributes(uint32_t stored, MsgAttributes fido);

// A subfield address "zone:net/node[.point][@domain]"; nullopt when it is
// not one.
std::optional<NetAddress> jam_parse_address(std::string_view text);

// Stored dates <-> time values.
time_t jam_to_time(uint32_t stored);
uint32_t time_to_jam(time_t t);

MessagePtr JamMsgReadHeader(uint32_t msgn, int mode);
std::optional<std::string> JamMsgReadText(uint32_t msgn);
int JamMsgWriteHeader(MessageRecord& msg, int mode);
int JamMsgWriteText(std::optional<std::string_view> text);
int JamMsgDelete(uint32_t msgnum);
int JamAreaSetLast(MsgArea& area);
uint32_t JamMsgAreaOpen(MsgArea& area);
uint32_t JamMsgAreaScan(MsgArea& area);
int JamMsgAreaClose();
int JamMsgClose();
uint32_t JamUidToMsgn(uint32_t msgnum);
uint32_t JamMsgnToUid(uint32_t msgn);
int JamMsgAbandon();
int JamMsgLinkReply(uint32_t answered, uint32_t reply);

// What is wrong with the open base, or why the last open, write or lock
// failed ("the JAM base /x/y is locked by another program"); empty when
// nothing is.
const std::string& JamError();

// How long a change waits for a lock another program holds (milliseconds).
void JamSetLockWait(int milliseconds);

}  // namespace tumek
