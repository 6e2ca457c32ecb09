// Writing a message: a new one, a reply of one of five kinds, or a
// change to the message being read. The reader's record becomes the new
// message, the header form fills its header, the template and the quote
// frame its text, an editor edits it, and saving stores it; a reply is then
// linked from the message it answers.
#pragma once

#include "msgbase/msgrec.h"
#include "msgtext/template.h"

namespace tumek {

// The result of the last editor run: 1 saved, -1 aborted.
extern int editRet;

// The editing step: the external editor when one is configured, else the
// built-in one (cutting unused quotes when `chop`). Tests put their own
// editor here; it gives 1 to save, -1 to abort.
extern int (*compose_editor)(MessageRecord& msg, int chop);
int run_editor(MessageRecord& msg, int chop);

// The composing commands of the reader. `kind` holds MK_QUOTE, MK_REPLY,
// MK_OAREA, MK_FOLLOW and MK_NEW bits (the letters Q, R, A, F, N of
// AlterFunc).
void reply_msg(int kind);
void change_msg();

// A new record with the header of `msg` and copies of its texts; no text.
MessagePtr duplicatemsg(const MessageRecord& msg);
// The current area's defaults: private, crash, kill/sent, hold and direct
// as the area says, local always, nothing else.
void clear_attributes(MsgAttributes& attributes);
// 1 when the user goes on changing a message that was sent already.
int sent_msg();
// True when `name` is one of the robots (Areafix unless RobotName names
// others): mail to a robot gets no template and no quote.
bool is_robot(const std::optional<std::string>& name);

}  // namespace tumek
