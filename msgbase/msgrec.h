// The message in memory (header fields, control-line values and a doubly
// linked list of text lines) and the table of message-base operations.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/area.h"
#include "msgbase/fileio.h"
#include "core/netaddr.h"

namespace tumek {

// Attribute bits, laid out exactly as the Fido header's attribute word.
enum MsgAttrBit : uint16_t {
  ATTR_PRIVATE = 1u << 0,
  ATTR_CRASH = 1u << 1,
  ATTR_RECEIVED = 1u << 2,
  ATTR_SENT = 1u << 3,
  ATTR_FILE_ATTACHED = 1u << 4,
  ATTR_IN_TRANSIT = 1u << 5,
  ATTR_ORPHAN = 1u << 6,
  ATTR_KILL_SENT = 1u << 7,
  ATTR_LOCAL = 1u << 8,
  ATTR_HOLD = 1u << 9,
  ATTR_DIRECT = 1u << 10,
  ATTR_FILE_REQUEST = 1u << 11,
  ATTR_RECEIPT_REQUEST = 1u << 12,
  ATTR_IS_RECEIPT = 1u << 13,
  ATTR_AUDIT_REQUEST = 1u << 14,
  ATTR_UPDATE_REQUEST = 1u << 15,
};
using MsgAttributes = uint16_t;

// MessageRecord::flags
enum MsgFlag : uint32_t {
  MSG_NEW = 1u << 0,            // not yet stored; the base creates it
  MSG_SCANNED = 1u << 2,        // shown as "Scn"
  MSG_JUST_RECEIVED = 1u << 3,  // reading it marked it received
  MSG_SOT_EOT = 1u << 4,        // SOT/EOT trailer lines were hidden
  // Set by a header read (RD_HEADER_ONLY) of a base that keeps the MSGID
  // and REPLY values in its header: msgid and reply are then filled, and
  // absent ones are absent, so the text need not be read for them.
  MSG_IDS_IN_HEADER = 1u << 5,
};

// TextLine::flags
enum LineFlag : uint32_t {
  LINE_BLOCK = 1u << 0,
  LINE_KLUDGE = 1u << 1,
  LINE_QUOTE = 1u << 2,
  LINE_TEMPLATE = 1u << 3,
  // The line's soft end cuts a word: the next line, after the quote prefix
  // this line carries, continues it without a blank. Reflow sets it where a
  // word longer than the margin is cut; the writer joins such lines back
  // as they were stored.
  LINE_WORD_SPLIT = 1u << 4,
};

// One line of message text. A line that ends a paragraph ends in '\n'.
// Lines are owned by the list they are in: clearbuffer() frees a tail.
struct TextLine {
  std::string text;
  uint32_t flags = 0;
  TextLine* prev = nullptr;
  TextLine* next = nullptr;
};

// Frees `line` and every line after it, unlinking it from its predecessor;
// returns nullptr.
TextLine* clearbuffer(TextLine* line);

constexpr int kMaxReplies = 10;

struct MessageRecord {
  MessageRecord() = default;
  MessageRecord(const MessageRecord&) = delete;
  MessageRecord& operator=(const MessageRecord&) = delete;
  ~MessageRecord() { clearbuffer(text); }

  uint32_t msgnum = 0;
  std::optional<std::string> reply;  // REPLY value
  std::optional<std::string> msgid;  // MSGID value
  std::optional<std::string> from_name;
  std::optional<std::string> to_name;
  std::optional<std::string> subject;
  uint32_t flags = 0;  // MsgFlag bits
  time_t date_written = 0;
  time_t date_arrived = 0;
  uint32_t reply_to = 0;
  std::array<uint32_t, kMaxReplies> replies{};
  MsgAttributes attrib = 0;
  int32_t times_read = 0;
  int32_t cost = 0;
  NetAddress to_addr;
  NetAddress from_addr;
  TextLine* text = nullptr;  // first line, owned
  // The character set of the stored message. Once set, the text and the
  // names and subject above are held in UTF-8 and are encoded into this
  // set again when written; empty while they are the stored bytes.
  std::string charset;
};

using MessagePtr = std::unique_ptr<MessageRecord>;

// The message being read (owned by the reader), or null.
extern MessagePtr message;

void dispose(MessagePtr msg);
MessagePtr KillMsg(MessagePtr msg);  // always returns null
// Frees what the record owns, zeroes it and gives it the current area's
// default attributes (always local).
void clearmsg(MessageRecord& msg);

// Modes of ReadHeader.
enum ReadMode : int { RD_HEADER_ONLY = 4, RD_WITH_TEXT = 8, RD_LIST = 16 };
// Modes of WriteHeader.
enum WriteMode : int { WR_HEADER_ONLY = 1, WR_WITH_TEXT = 2 };

struct MsgBaseOps {
  MessagePtr (*ReadHeader)(uint32_t msgn, int mode);
  std::optional<std::string> (*ReadText)(uint32_t msgn);
  // WriteHeader, WriteText: kWriteOk, or kWriteFailed when the bytes could
  // not be stored (the message is then dropped at MsgClose/MsgAbandon).
  int (*WriteHeader)(MessageRecord& msg, int mode);
  int (*WriteText)(std::optional<std::string_view> text);  // nullopt ends the text
  int (*Delete)(uint32_t msgnum);
  int (*AreaSetLast)(MsgArea& area);  // kLastReadSaved, ...
  uint32_t (*AreaOpen)(MsgArea& area);
  int (*AreaClose)();
  int (*MsgClose)();
  uint32_t (*UidToMsgn)(uint32_t msgnum);
  uint32_t (*MsgnToUid)(uint32_t msgn);
  // Drops the message being written (after WriteHeader mode 2) so that no
  // partial message is left for a tosser: a new message is removed, a
  // rewritten one keeps its stored form. Result 1.
  int (*MsgAbandon)();
  // Points the stored message `answered` at its answer `reply` (both stored
  // numbers), in the form the base keeps reply links. Result 1 when the
  // link is stored or the base keeps it by itself, 0 when it could not be.
  int (*LinkReply)(uint32_t answered, uint32_t reply);
  // Counts an area's messages and finds its last-read position as AreaOpen
  // does (the count is the result), and leaves the area closed. Called with
  // no area open; a base may count without opening.
  uint32_t (*AreaScan)(MsgArea& area);
  // Why the last write failed (fileio.h), forgotten once asked.
  WriteFailure (*WriteError)();
};

// Results of WriteHeader, WriteText and MsgClose while writing.
constexpr int kWriteOk = 1;
constexpr int kWriteFailed = -1;  // nothing usable was stored; offer Retry/Cancel

// Results of AreaSetLast.
constexpr int kLastReadNotSaved = 0;  // the old file, if any, is as it was
constexpr int kLastReadSaved = 1;
// Saved, but a message number did not fit the file: an earlier position was
// stored, so that no unread mail is skipped.
constexpr int kLastReadEarlier = 2;

// Row 0: Fido *.msg directories; row 1: Hudson boards; row 2: JAM bases;
// row 3: Squish bases.
extern const MsgBaseOps msgdo[4];

// The row of an area's kind of base, and of the current area.
const MsgBaseOps& BaseOf(const MsgArea& area);
const MsgBaseOps& CurBase();

// Where an area's messages are kept, for the user: the directory, the
// Hudson board, the JAM or Squish base.
std::string AreaLocation(const MsgArea& area);
// The directory an area's files live in: the *.msg directory, the one that
// holds the JAM base's files, the Hudson base's; absent when none is set.
std::optional<std::string> AreaDirectory(const MsgArea& area);

// Why the last AreaOpen left the current area closed ("no msginfo.bbs in
// /bbs"), or what the base found damaged in the area it opened, or why its
// last write failed; empty when the base gave no reason.
std::string AreaOpenError();

}  // namespace tumek
