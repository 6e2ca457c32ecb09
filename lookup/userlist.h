// Sorted user lists: text files of equally long lines, each a name written
// last name first ("Last, First Middle") and, as its last blank-separated
// word, the person's address; sorted ascending ignoring case.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/netaddr.h"

namespace tumek {

// Lines longer than this are not read whole.
constexpr size_t kUserListLineMax = 199;

// The current area's own address (the primary one before an area is
// chosen): what a lookup gives, flagged `fake`, when it finds nothing.
NetAddress own_area_address();
// "First Middle Last" as "Last, First Middle"; a name without a blank as is.
std::string makeReverse(std::string_view name);
// The length of an open file; 0 when it cannot be found.
long filelength(std::FILE* file);
// The address of `name` (any case) in the user list `path`: a binary search
// over its lines by the name's first characters. When the name is not
// listed, or the file is missing, empty or unreadable: the current area's
// own address with the `fake` flag.
NetAddress lookup(std::string_view name, const std::string& path);

}  // namespace tumek
