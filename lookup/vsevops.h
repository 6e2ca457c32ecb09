// The three nodelist lookups over the active Version 7 nodelist (the
// `nodepath` directory, `nodelist_base` and `nodelist_sysop`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/netaddr.h"
#include "lookup/mxbt.h"

namespace tumek {

// Sysop names longer than this are cut before the index is searched.
constexpr size_t kSysopKeyMax = 79;

// Node-index key against an address: -1 when the key's zone, net, node or
// point (the first that differs) is smaller, 1 when greater, 0 when equal.
int compareNode(std::string_view entry_key, const NetAddress& address, size_t length);
// Sysop-index key against a "Last, First" key, ignoring case.
int compareSysop(std::string_view entry_key, std::string_view key, size_t length);

// The files of the active nodelist: the directory joined with "/", and a
// name in another case used where the exact one does not exist.
std::string node_index_path();
std::string node_data_path();
std::string sysop_index_path();

// The sysop name of the node, or nullopt.
std::optional<std::string> v7lookupnode(const NetAddress& address);
// The system name of the node; for a point the boss node's, followed by
// " (point)". nullopt when not listed.
std::optional<std::string> v7lookupsystem(const NetAddress& address);
// The address of the person `name`: the current area's own address
// without domain, with zone, net, node and point of the node found and the
// `fake` flag cleared; the flag set when not found.
NetAddress v7lookup(std::string_view name);
// The same search giving the sysop name as listed with the address.
std::optional<std::pair<std::string, NetAddress>> v7lookup_listed(std::string_view name);

// Blocks read by the last index search (for measuring).
const MxbtState& last_search_state();

}  // namespace tumek
