// The area picker: the full-screen list of all areas with their message
// counts, for choosing the area to read (mainArea) or a destination area
// (selectarea).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tumek {

struct WindowRec;

// 0 on entry to a picker, 1 when it was cancelled.
extern int tumekerr;

// Index of the chosen area, or -1 when the user leaves.
int mainArea();
// Index of the chosen area; the current area's index when cancelled.
int selectarea(std::string_view prompt);
// The start picker's list loop over `list` (rows top..bottom of `wnd`).
int AreaBox(std::vector<std::string>& list, int top, int bottom, int width, int initial,
            WindowRec* parent, WindowRec* wnd, int hiattr, int normattr, int indent);

}  // namespace tumek
