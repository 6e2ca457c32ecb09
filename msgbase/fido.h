// The Fido message base: a directory of "<number>.msg" files, one message
// each, and a last-read file; row 0 of msgdo.
//
// Message file: a 190-byte header, then the text (lines ended by CR) and a
// zero byte. Header fields, little-endian, unsigned 16-bit numbers:
//     0  36  sender name, zero-terminated unless 36 long
//    36  36  recipient name
//    72  72  subject
//   144  20  date text "01 Jan 96  02:34:56" and a zero
//   164   2  times read
//   166   2  destination node
//   168   2  origin node
//   170   2  cost
//   172   2  origin net
//   174   2  destination net
//   176   4  date written, DOS stamp (core/date.h)
//   180   4  date arrived, DOS stamp, zero when unknown
//   184   2  reply-to: stored number of the message this one answers
//   186   2  attribute word (MsgAttributes, bit for bit)
//   188   2  next reply: stored number of the first answer
//
// A new message never takes 1.msg, where tossers keep their high-water
// mark (the reply-to field of 1.msg: the last stored number they exported);
// it is numbered above that mark and above every stored message.
//
// Last-read file (area directory / lastread_file): two 16-bit words, the
// stored numbers of the current and of the last-read message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msgrec.h"

namespace tumek {

constexpr size_t kFidoHeaderSize = 190;

MessagePtr FidoMsgReadHeader(uint32_t msgn, int mode);
std::optional<std::string> FidoMsgReadText(uint32_t msgn);
int FidoMsgWriteHeader(MessageRecord& msg, int mode);
int FidoMsgWriteText(std::optional<std::string_view> text);
int FidoMsgDelete(uint32_t msgnum);
int FidoAreaSetLast(MsgArea& area);
uint32_t FidoMsgAreaOpen(MsgArea& area);
int FidoMsgAreaClose();
int FidoMsgClose();
uint32_t FidoUidToMsgn(uint32_t msgnum);
uint32_t FidoMsgnToUid(uint32_t msgn);
int FidoMsgAbandon();
int FidoMsgLinkReply(uint32_t answered, uint32_t reply);

// Stored numbers of the open area's messages, ascending (entry i - 1 is
// message number i).
const std::vector<uint32_t>& FidoMessageNumbers();

// The stored number of a "<digits>.msg" file name; nullopt for other names
// and for 0, which no message file can carry.
std::optional<uint32_t> fido_file_number(std::string_view name);

}  // namespace tumek
