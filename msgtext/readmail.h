// Reading a stored message into a MessageRecord: the control lines go into
// the record's fields, trailer and gateway lines are hidden as the switches
// ask, quoted lines are marked, long lines are fitted to the screen, and a
// message to the user is marked received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// 1 normally; searches set it to 0 so that reading marks nothing received.
extern int set_rcvd;

// Message number n of the current area, or null when its header cannot be
// read. The caller owns the record.
MessagePtr readmsg(uint32_t n);

// Fits the text of a message readmsg gave to `width` columns as reading it
// again at that screen width would: each line the reading cut is joined
// again and cut anew.
void refit_text(MessageRecord& msg, int width);

// Message number n as it is stored, for storing it elsewhere
// (writemsg_stored): names, subject and text are the base's bytes, neither
// decoded nor fitted to the screen nor with tabs expanded, and the control
// lines stay in the text whatever the switches show; `charset` names the
// set the bytes are in. Nothing is marked received. Null when the header
// cannot be read.
MessagePtr readmsg_stored(uint32_t n);

// A header read without its text (lists, header searches): its names and
// subject into UTF-8 from the area's character set, as the text that would
// name another set is not read. The record is then as readmsg gives it.
void DecodeListHeader(MessageRecord& header);

// Marks a message to the user as received, in memory and in the base.
void checkrecvd(MessageRecord& msg, uint32_t n);

// True outside netmail areas; in a netmail area true when the address's
// zone, net, node and point are the area's own.
bool is_sameaddr(const NetAddress& address);

// Cuts the text at its first line feed.
void KillTrailingLF(std::optional<std::string>& text);

// Changes the working directory; a drive prefix up to the first colon is
// dropped. 0 on success, -1 on failure.
int setcwd(std::string_view path);

}  // namespace tumek
