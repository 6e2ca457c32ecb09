// Area scans: open every area once so that its message count and last-read
// position are known (for the picker's counts and for skipping areas with
// nothing unread).
#pragma once

namespace tumek {

// The reader's scan: reopens the current area afterwards (scan_areas is
// declared with the other commands).
// The picker's scan: leaves all areas closed.
void al_scan_areas();
void arealist_area_scan();

}  // namespace tumek
