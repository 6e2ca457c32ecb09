// The Hudson message base: one set of files in the directory quickbbs_path
// holding up to 200 boards; row 1 of msgdo. Numbers are little-endian; a
// string field is a length byte, the characters and padding to its width.
//
// msginfo.bbs, one 406-byte record:
//     0  2  lowest message number (not maintained)
//     2  2  highest message number
//     4  2  total number of messages
//     6 400 200 words: active messages of boards 1-200
// msgidx.bbs, one 3-byte record per header record:
//     0  2  message number, signed; -1 for a deleted message
//     2  1  board
// msghdr.bbs, one 187-byte record per message:
//     0  2  message number          12  2  destination net
//     2  2  previous reply (0)      14  2  destination node
//     4  2  next reply (0)          16  2  origin net
//     6  2  times read              18  2  origin node
//     8  2  first text block        20  1  destination zone
//    10  2  number of text blocks   21  1  origin zone
//    22  2  cost                    24  1  message attributes
//    25  1  network attributes      26  1  board
//    27  6  post time "HH:MM"       33  9  post date "MM-DD-YY"
//    42 36  recipient (35 chars)    78 36  sender (35 chars)
//   114 73  subject (72 chars)
// msgtxt.bbs: 256-byte blocks, a length byte (0-255) and 255 text bytes.
// msgtoidx.bbs: one 36-byte copy of each header's recipient field.
// lastread.bbs, current.bbs: 200 16-bit words (the first 400 bytes), the
//   message number to resume at on each board (BBS packages keep a record
//   of 400 bytes per user; ours is the first).
//
// A base copied from DOS may carry upper-case names (MSGHDR.BBS); an
// existing file whose name matches ignoring case is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msgrec.h"

namespace tumek {

constexpr size_t kHudsonHeaderSize = 187;
constexpr size_t kHudsonInfoSize = 406;
constexpr size_t kHudsonIndexSize = 3;
constexpr size_t kHudsonToIndexSize = 36;
constexpr size_t kHudsonBlockSize = 256;

// Message attribute byte (offset 24) and network attribute byte (25).
enum HudsonMsgAttr : uint8_t {
  QA_DELETED = 0x01, QA_NET_OUT = 0x02, QA_NETMAIL = 0x04, QA_PRIVATE = 0x08,
  QA_RECEIVED = 0x10, QA_ECHO_OUT = 0x20, QA_LOCAL = 0x40, QA_HIGH = 0x80,
};

MessagePtr QuickMsgReadHeader(uint32_t msgn, int mode);
std::optional<std::string> QuickMsgReadText(uint32_t msgn);
int QuickMsgWriteHeader(MessageRecord& msg, int mode);
int QuickMsgWriteText(std::optional<std::string_view> text);
int QuickMsgDelete(uint32_t msgnum);
int QuickAreaSetLast(MsgArea& area);
uint32_t QuickMsgAreaOpen(MsgArea& area);
int QuickMsgAreaClose();
int QuickMsgClose();
uint32_t QuickUidToMsgn(uint32_t msgnum);
uint32_t QuickMsgnToUid(uint32_t msgn);
int QuickMsgAbandon();
int QuickMsgLinkReply(uint32_t answered, uint32_t reply);

// Scans the area's board: the board list, counts and last-read words.
uint32_t quick_scan(MsgArea& area);

// Header record positions of the open board's messages (entry n - 1 for
// message number n).
const std::vector<uint32_t>& QuickBoardList();

// The path of `name` in `dir`: the name itself when it exists, else an
// existing entry matching it ignoring case, else the name itself.
std::string quick_file_path(const std::string& dir, std::string_view name);

// Why the last scan found no base to open ("no msginfo.bbs in DIR"),
// empty after a scan that opened it.
const std::string& QuickOpenError();

// Closes the base's files (they otherwise stay open between scans).
void QuickCloseFiles();

}  // namespace tumek
