// Opening, closing and switching areas with the saving of last-read
// positions; the jump dialog, the reply-link choice and the yes/no question.
#pragma once

#include <cstdint>
#include <string_view>

namespace tumek {

// Shows the area picker and enters the chosen area; a negative result (the
// picker was cancelled) is returned unchanged.
int newarea();
// Closes the current area (saving its last-read position), opens area
// `index` (with the open-error box) and shows the area line.
void set_area(int index);
// Per-area set-up after set_area: history, identity and template.
void SetupArea();
// Saves and closes the current area if it is open.
void close_current_area();
void pm_next_area();
void gotomsg(uint32_t number);
// Yes without asking when the Confirm switch is off.
bool confirm(std::string_view question);

}  // namespace tumek
