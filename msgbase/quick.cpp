#include "msgbase/quick.h"
namespace tumek {
MessagePtr QuickMsgReadHeader(uint32_t, int) { return nullptr; }
std::optional<std::string> QuickMsgReadText(uint32_t) { return std::nullopt; }
int QuickMsgWriteHeader(MessageRecord&, int) { return kWriteFailed; }
int QuickMsgWriteText(std::optional<std::string_view>) { return kWriteFailed; }
int QuickMsgDelete(uint32_t) { return 0; }
int QuickAreaSetLast(MsgArea&) { return 0; }
uint32_t QuickMsgAreaOpen(MsgArea&) { return 0; }
int QuickMsgAreaClose() { return 1; }
int QuickMsgClose() { return 0; }
uint32_t QuickUidToMsgn(uint32_t x) { return x; }
uint32_t QuickMsgnToUid(uint32_t x) { return x; }
int QuickMsgAbandon() { return 1; }
}  // namespace tumek
