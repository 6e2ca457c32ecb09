// Storing a finished message. Command lines at the top of its text can
// multiply it: carbon-copy lines ("cc:", "vc:", "bc:", further "?c:" lines
// below the first) store one copy per addressee, each with a block naming
// the others ("cc:", "vc:") or none ("bc:"); crosspost lines ("xc:", a new
// message outside netmail) store it in further echomail areas. The command
// lines never reach the stored text.
//
// An addressee entry (entries of a line are separated by commas):
//   Name                 looked up like a typed To name
//   Name!2:250/100       that name at that node
//   user@host, @a!b!c    an Internet address, a bang path
//   ~file                the addressees of a file, one a line; ';' starts a
//                        comment line
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/netaddr.h"
#include "msgbase/msgrec.h"

namespace tumek {

// 1 once save or crosspost has written messages; composing then reopens the
// area so that its counts include them.
extern int scan_base;

struct CcEntry {
  std::string name;
  NetAddress address;
};

// Where the last save stored the copy for the message's own addressee: the
// area's index and the stored number (0 when it stored none there).
struct SavedCopy {
  int area = -1;
  uint32_t msgnum = 0;
};
extern SavedCopy last_saved_copy;

// Stores `msg` in the current area, with its carbon copies and crossposts.
// The record is changed on the way and stays the caller's. False when the
// user gave up a write after an error (a copy or all of it is not stored).
bool save(MessageRecord& msg);
void crosspost(MessageRecord& msg);

// Appends the addressees named in `file_name` to `list`; a file that cannot
// be read adds none.
void GetFileCCs(std::string_view file_name, std::vector<CcEntry>& list);

// The blocks at the top of the text: "* Original to" with "CC'd to" lines,
// or " * Message was carbon-copied to:" with one line per addressee. Both
// then address the copies of Internet addressees to the gateway's user.
void CreateNormalCC(MessageRecord& msg, std::vector<CcEntry>& list);
void CreateVerboseCC(MessageRecord& msg, std::vector<CcEntry>& list);

}  // namespace tumek
