// Maintenance of the message being read: deleting it, and the move menu's
// four actions that store it in another area (move, copy, redirect,
// forward). Each works on the reader's current message and area and leaves
// the first area current again.
#pragma once

#include <array>
#include <string_view>

namespace tumek {

// The move menu's entries, in menu order.
extern const std::array<std::string_view, 4> formenu;

// The reader's delete command: asks "Erase Message?" (when Confirm is on)
// and deletes the current message; a delete that fails is reported and the
// message stays.
void deletemsg();
// The reader's move command: the menu of the four actions below.
void movemsg();

// Move: a copy is filed in the picked area (see copy_msg) and read back
// from it; only then is the original deleted. A copy that fails leaves the
// original; an original that cannot be deleted is reported, and both stay.
void move_msg();
// Copy: the message filed once more in the picked area. Filing sends
// nothing: the copy keeps its header fields, MSGID and other control lines,
// text, origin and SEEN-BY lines as stored, is stored as already sent, and
// the area is not marked for the tosser. Forward and redirect send on.
void copy_msg();
// Redirect: the message sent on unchanged under its first sender, to the
// addressee filled in the header form.
void redirect_msg();
// Forward: the message sent on as a new message from the user.
void forward_msg();

}  // namespace tumek
