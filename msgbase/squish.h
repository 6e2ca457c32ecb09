// The Squish message base: <base>.sqd (base header and message frames),
// <base>.sqi (index) and <base>.sql (last read); row 3 of msgdo. The
// layouts are in squish_format.h.
//
// Message numbers are positions in the index (they shift when an earlier
// message is deleted); a message's stored number is its UMSGID, which the
// base never hands out twice, and which reply links and the last-read file
// hold.
//
// A tosser writes the base while it is read: changes hold a write lock on
// the first byte of .sqd (as the tosser takes it) only while they change
// the base header, the index or a chain, and every change is ordered so
// that a reader taking no lock finds a whole base between any two writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

MessagePtr SquishMsgReadHeader(uint32_t msgn, int mode);
std::optional<std::string> SquishMsgReadText(uint32_t msgn);
int SquishMsgWriteHeader(MessageRecord& msg, int mode);
int SquishMsgWriteText(std::optional<std::string_view> text);
int SquishMsgDelete(uint32_t msgnum);
int SquishAreaSetLast(MsgArea& area);
uint32_t SquishMsgAreaOpen(MsgArea& area);
uint32_t SquishMsgAreaScan(MsgArea& area);
int SquishMsgAreaClose();
int SquishMsgClose();
uint32_t SquishUidToMsgn(uint32_t msgnum);
uint32_t SquishMsgnToUid(uint32_t msgn);
int SquishMsgAbandon();
int SquishMsgLinkReply(uint32_t answered, uint32_t reply);

// What is wrong with the open base, or why the last open, write or lock
// failed; empty when nothing is.
const std::string& SquishError();

// How long a change waits for a lock another program holds (milliseconds).
void SquishSetLockWait(int milliseconds);

}  // namespace tumek
