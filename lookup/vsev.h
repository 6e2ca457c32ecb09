// Reading one node's record from a Version 7 data file (layout in
// v7format.h), with its packed texts unpacked and tidied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tumek {

struct VsevRecord {
  int zone = 0, net = 0, node = 0, point = 0;
  std::string system, sysop, location;  // at most kVsevTextMax characters each
};

constexpr size_t kVsevTextMax = 100;

// Reads the record at `offset` of the data file: 0 on success, 1 when the
// file cannot be opened or read, or the record runs past its end.
int vsevGetInfo(VsevRecord& record, const std::string& data_path, int64_t offset);

// The characters of the packed words in `packed` (three for each two bytes;
// an odd last byte is ignored).
std::string unpack(std::string_view packed);
// Cuts the unpacked text into system name, sysop name and location by the
// record's lengths, each at most kVsevTextMax characters, through mixstr.
void processPack(VsevRecord& record, std::string_view packed, size_t system_len, size_t sysop_len,
                 size_t location_len);
// A letter first or after a non-letter becomes upper case, every other
// letter lower case: "ALPHA-BETA O'NEIL" becomes "Alpha-Beta O'Neil".
void mixstr(std::string& text);

}  // namespace tumek
