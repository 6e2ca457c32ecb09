// Opening, closing and switching areas with the saving of last-read
// positions; the jump dialog, the reply-link choice and the yes/no question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/area.h"

namespace tumek {

// Shows the area picker and enters the chosen area; a negative result (the
// picker was cancelled) is returned unchanged.
int newarea();
// Closes the current area (saving its last-read position), opens area
// `index` (with the open-error box) and shows the area line.
void set_area(int index);
// Per-area set-up after set_area: history, identity and template.
void SetupArea();

// What an area is read and written as: the user name, the Hudson offset,
// the last-read file name and the template.
struct AreaIdentity {
  std::optional<std::string> username;
  int32_t user_offset = 0;
  std::optional<std::string> lastread_file;
  std::optional<std::string> template_file;
};
// Makes the identity and template of `area` (by its group) the current ones;
// done before the area's base is opened, so that it reads and writes the
// area's own last-read file.
void use_area_identity(const MsgArea& area);
AreaIdentity current_identity();
void restore_identity(const AreaIdentity& identity);
// Saves and closes the current area if it is open. A last-read position
// that could not be saved, or only as an earlier one, is said once per area.
void close_current_area();
// Looks again for the messages of the open area (mail tossed in, files
// deleted under the reader) and keeps the current and last-read messages
// where they are, or on the next one when they went away. True when the
// list changed.
bool rescan_area();
void pm_next_area();
void gotomsg(uint32_t number);
// The next set_area of area `index` puts the reader on stored message `uid`
// instead of where the last-read file says.
void open_next_area_at(int index, uint32_t uid);
// Yes without asking when the Confirm switch is off.
bool confirm(std::string_view question);

}  // namespace tumek
