// Address and name lookups in the active nodelist.
#include "lookup/vsevops.h"

#include <cstdint>

#include "config/settings.h"
#include "core/pathcase.h"
#include "core/strextra.h"
#include "lookup/userlist.h"
#include "lookup/v7format.h"
#include "lookup/vsev.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

// Shared by the node and sysop searches, so it describes whichever ran last.
MxbtState search_state;

std::string nodelist_file(const OptText& name, std::string_view extension) {
  if (!string_vars.nodepath) return {};
  std::string path = *string_vars.nodepath;
  kill_trail_slash(path);
  path += '/';
  if (name) path += *name;
  path += extension;
  return existing_path_ignoring_case(path);
}

int sign(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// Works in two steps: the index search turns the address into a data-file offset, then the record
// is read there. An address not found and an unreadable record both give nullopt.
std::optional<VsevRecord> find_node(const NetAddress& address) {
  if (!string_vars.nodepath) return std::nullopt;
  const int64_t offset = mxbtOneSearch(search_state, node_index_path(), [&](std::string_view key) {
    return compareNode(key, address, key.size());
  });
  VsevRecord record;
  if (offset < 0 || vsevGetInfo(record, node_data_path(), offset) != 0) return std::nullopt;
  return record;
}

std::optional<VsevRecord> find_sysop(std::string_view name) {
  if (!string_vars.nodepath) return std::nullopt;
  // The index is ordered by last name, so the name must be turned round before the search.
  std::string key = makeReverse(name);
  if (key.size() > kSysopKeyMax) key.resize(kSysopKeyMax);
  const int64_t offset = mxbtOneSearch(search_state, sysop_index_path(), [&](std::string_view entry) {
    return compareSysop(entry, key, entry.size());
  });
  VsevRecord record;
  if (offset < 0 || vsevGetInfo(record, node_data_path(), offset) != 0) return std::nullopt;
  return record;
}

NetAddress own_address_without_domain() {
  // A copy, so dropping the domain leaves the area's own address alone.
  NetAddress a = own_area_address();
  a.domain.reset();
  return a;
}

}  // namespace

int compareNode(std::string_view entry_key, const NetAddress& address, size_t length) {
  int16_t parts[4] = {0, 0, 0, 0};
  // The cap of 8 bytes keeps a longer key from writing past `parts`. A six-byte key fills three
  // words and leaves the point at its initial 0.
  const size_t n = std::min({length, entry_key.size(), v7::kNodeKeySize});
  for (size_t i = 0; i + 1 < n; i += 2)
    parts[i / 2] = static_cast<int16_t>(get16(reinterpret_cast<const uint8_t*>(entry_key.data() + i)));
  const int wanted[4] = {address.zone, address.net, address.node, address.point};
  for (int i = 0; i < 4; ++i) {
    // The first differing part decides: key 2:203/8 against 2:203/7 gives 1 without looking at the
    // point.
    if (const int c = sign(parts[i], wanted[i])) return c;
  }
  return 0;
}

int compareSysop(std::string_view entry_key, std::string_view key, size_t length) {
  return strncmpi(entry_key, key, length);
}

std::string node_index_path() { return nodelist_file(string_vars.nodelist_base, ".NDX"); }
std::string node_data_path() { return nodelist_file(string_vars.nodelist_base, ".DAT"); }
// No extension is added here, so `nodelist_sysop` must hold the whole file name, unlike
// `nodelist_base`.
std::string sysop_index_path() { return nodelist_file(string_vars.nodelist_sysop, ""); }

// A point is searched for as itself here, with no fallback to its boss node as in v7lookupsystem.
std::optional<std::string> v7lookupnode(const NetAddress& address) {
  auto record = find_node(address);
  if (!record) return std::nullopt;
  return record->sysop;
}

std::optional<std::string> v7lookupsystem(const NetAddress& address) {
  NetAddress boss = address;
  // Only the copy loses its point; `address.point` is still needed below to choose the suffix.
  boss.point = 0;
  auto record = find_node(boss);
  if (!record) return std::nullopt;
  return address.point ? record->system + " (point)" : record->system;
}

std::optional<std::pair<std::string, NetAddress>> v7lookup_listed(std::string_view name) {
  auto record = find_sysop(name);
  if (!record) return std::nullopt;
  NetAddress a = own_address_without_domain();
  a.zone = record->zone;
  a.net = record->net;
  a.node = record->node;
  a.point = record->point;
  // The own address may itself carry `fake`, so the flag is cleared explicitly for a listed
  // person.
  a.flags = (a.flags & ~NetAddress::fake) | NetAddress::fidonet;
  return std::pair{record->sysop, a};
}

NetAddress v7lookup(std::string_view name) {
  if (auto found = v7lookup_listed(name)) return found->second;
  // When nothing is found, zone, net, node and point are still those of the own address. Callers
  // must test `fake` before using them as the person's address.
  NetAddress a = own_address_without_domain();
  a.flags |= NetAddress::fake;
  return a;
}

// Returned by reference: the next search changes what the caller sees, while a lookup that stops
// for want of `nodepath` leaves it as it was.
const MxbtState& last_search_state() { return search_state; }

}  // namespace tumek
