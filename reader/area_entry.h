// The rows of the area picker, built without a terminal, and its typed
// search over them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/area.h"

namespace tumek {

// One picker row (maxx - 5 characters): new-mail mark, description in 30
// columns, then total, new and last-read counts in seven columns each, or
// three dashes when the area was never opened and no scan has run.
std::string area_list_entry(const MsgArea& area, bool scanned, int screen_width);
// Rows for every area of arealist, in configuration order.
std::vector<std::string> BuildList(bool scanned, int screen_width);
// The area a typed name stands for, searched in each area's description and
// tag with case ignored and blanks kept. The best kind of match wins: whole
// words at the start of the text, whole words anywhere, the start of the
// text, the start of a word, anywhere. Among areas with the best kind the
// first from `from` on (wrapping to the start) is taken; -1 when none
// matches.
int find_area(const std::vector<MsgArea>& areas, int from, std::string_view search);

}  // namespace tumek
