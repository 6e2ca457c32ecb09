#pragma once
#include "msgbase/msgrec.h"
namespace tumek {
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
}  // namespace tumek
