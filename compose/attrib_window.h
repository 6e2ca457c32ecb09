// The attribute window: toggling the attribute bits of a message with
// Alt-letter keys (or the plain letters) while its attribute line shows
// them.
#pragma once

#include "msgbase/msgrec.h"

namespace tumek {

// Runs the window on `msg`; gives the key that closed it: Enter, Esc, Up or
// Down.
int ChangeAttrib(MessageRecord& msg);

// What one key does to the attributes (and, for the zap key, the scanned
// bit); false when the key is none of the window's.
bool toggle_attribute(MessageRecord& msg, int key);

}  // namespace tumek
