// Nicknames, user lists and the nodelist behind a typed name.
#include "compose/name_lookup.h"

#include <cctype>
#include <string>

#include "config/settings.h"
#include "core/strextra.h"
#include "msgtext/ask.h"

namespace tumek {

// A typed name passes through up to four sources, and the `fake` flag of the address carries the
// outcome from one to the next. A matching nickname ends the search at once. Otherwise, with
// do_lookup on, the user lists are searched, and each nodelist stage runs only while the address
// is still marked fake.
NameLookupSeams name_lookup_seams;
int do_lookup = 0;

namespace {

const AliasEntry* find_nickname(std::string_view name) {
  for (const AliasEntry& entry : aliaslist) {
    if (stricmp(entry.nickname, name) == 0) return &entry;
  }
  return nullptr;
}

// The user lists, the second one only when the first does not know the name.
void search_user_lists(std::string_view name, NetAddress& address) {
  // Set before the early return: without a user list the address must still count as unresolved,
  // or addr_lookup would skip the nodelist. A hit replaces the whole address and so drops the
  // flag.
  address.flags |= NetAddress::fake;
  if (!string_vars.userlist_file || name_lookup_seams.lookup == nullptr) return;
  address = name_lookup_seams.lookup(name, *string_vars.userlist_file);
  if (address.has(NetAddress::fake) && string_vars.userlist_file2) {
    address = name_lookup_seams.lookup(name, *string_vars.userlist_file2);
  }
}

bool looks_like_address(std::string_view name) {
  if (name.empty()) return false;
  const char c = name[0];
  return std::isdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '/';
}

// A typed node address becomes the name of the node's sysop.
void search_node(std::string& result, NetAddress& address) {
  if (!looks_like_address(result) || name_lookup_seams.v7lookupnode == nullptr) return;
  NetAddress node = parsenode(result);
  if (node.has(NetAddress::fake)) return;
  if (auto sysop = name_lookup_seams.v7lookupnode(node)) {
    address = node;
    result = *sysop;
  } else {
    // The typed number is not copied into the address; the sysop index is then still searched for
    // it as if it were a name.
    address.flags |= NetAddress::fake;
  }
}

void search_sysop_index(std::string& result, NetAddress& address) {
  if (name_lookup_seams.v7lookup == nullptr) return;
  auto found = name_lookup_seams.v7lookup(result);
  if (!found) return;
  address = found->second;
  // The address is already taken at this point, so answering No keeps the typed spelling but not
  // the old address. The comparison is case-sensitive: "jim sysop" against "Jim Sysop" asks, an
  // exact match does not.
  if (found->first == result) return;
  const std::string question = found->first + " at " + show_address(found->second) + " found, change?";
  if (AskChoice(" Change Name ", question, {"Yes", "No"}, 1) == 0) result = found->first;
}

}  // namespace

std::optional<std::string> getstring(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> alias_lookup(NetAddress& address, std::string_view name) {
  const AliasEntry* entry = find_nickname(name);
  if (entry == nullptr) return std::nullopt;
  if (entry->address.has(NetAddress::internet)) {
    address = uucp_gate;
    address.domain.reset();
  } else {
    address = entry->address;
  }
  return entry->real_name;
}

std::optional<std::string> subj_lookup(std::string_view name) {
  const AliasEntry* entry = find_nickname(name);
  if (entry == nullptr) return std::nullopt;
  return entry->subject;
}

std::string addr_lookup(std::string_view name, NetAddress& address) {
  address.flags |= NetAddress::fidonet;
  address.flags &= ~(NetAddress::internet | NetAddress::bangpath);
  if (auto real = alias_lookup(address, name)) return *real;
  std::string result(name);
  // With lookups off, a `fake` flag the caller set beforehand comes back unchanged.
  if (!do_lookup) return result;
  search_user_lists(result, address);
  if (address.has(NetAddress::fake) && string_vars.nodepath) search_node(result, address);
  if (address.has(NetAddress::fake) && string_vars.nodepath) search_sysop_index(result, address);
  return result;
}

}  // namespace tumek
