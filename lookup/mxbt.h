// Searching one key in a Version 7 index file (layout in v7format.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tumek {

// Compares an entry's key (its bytes, as long as the entry says) with the
// key searched: below 0 when the entry's key sorts before it, 0 when equal,
// above 0 when after.
using MxbtCompare = std::function<int(std::string_view entry_key)>;

struct MxbtState {
  int blocks_read = 0;  // blocks read by the last search
};

// The data offset stored for the key, or -1 when the index cannot be
// opened or read, is malformed (a block larger than 512 bytes, entries or
// keys outside their block, a tree deeper than any real one), or does not
// hold the key.
int64_t mxbtOneSearch(MxbtState& state, const std::string& index_path, const MxbtCompare& compare);

}  // namespace tumek
