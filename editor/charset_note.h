// A message's character set decides what may be typed into it: the built-in
// editor and the header form refuse a character the set cannot hold, with a
// note on the divider row below the header, rather than let it be stored as
// something else.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// The set `msg` is stored in: its own once it has one, else the current
// area's, else the default.
std::string StorageCharset(const MessageRecord* msg);

// True when `ch` (one typed character, UTF-8) can be stored in `charset`.
// Otherwise the note " Cannot store "é" in CP866 " covers the start of the
// divider row until ClearCharsetNote, the terminal beeps, and the result is
// false.
bool StorableOrNote(std::string_view ch, std::string_view charset);

// Shows `note` in the same place, with a beep, until ClearCharsetNote: the
// header form's word on a field it refuses.
void ShowDividerNote(std::string_view note);

// Takes the note away and gives back what it covered; nothing when no note
// is shown.
void ClearCharsetNote();

}  // namespace tumek
