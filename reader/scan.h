// Area scans: open every area once so that its message count and last-read
// position are known (for the picker's counts and for skipping areas with
// nothing unread).
#pragma once

namespace tumek {

// The reader's scan, scan_areas (declared with the other commands in
// commands.h), reopens the current area afterwards; the picker's scan leaves
// every area closed.
void al_scan_areas();
void arealist_area_scan();

}  // namespace tumek
