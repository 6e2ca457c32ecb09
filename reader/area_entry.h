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
// The first row, from `from` to the end and then from the start, whose text
// after the mark begins with `search` (ignoring case); -1 when none does.
int find_area_entry(const std::vector<std::string>& entries, int from, std::string_view search);

}  // namespace tumek
