// Turning a name typed in the header form or a carbon-copy line into a name
// and an address: the user's nicknames first, then the user lists and the
// nodelist. The user-list and nodelist searches live in the lookup layer;
// they are reached through `name_lookup_seams`, whose empty slots find
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/netaddr.h"

namespace tumek {

struct NameLookupSeams {
  // The address of `name` in the sorted user list `file`; an address with
  // the `fake` flag when the name is not listed.
  NetAddress (*lookup)(std::string_view name, const std::string& file) = nullptr;
  // The sysop name of a node in the nodelist, or nullopt when not listed.
  std::optional<std::string> (*v7lookupnode)(const NetAddress& node) = nullptr;
  // A person's name in the nodelist's sysop index: the name as listed and
  // its address, or nullopt.
  std::optional<std::pair<std::string, NetAddress>> (*v7lookup)(std::string_view name) = nullptr;
};

extern NameLookupSeams name_lookup_seams;

// Names typed into the header form are searched in the user lists and the
// nodelist only while this is 1 (a netmail area is being written to).
extern int do_lookup;

// A copy of `text`, or nullopt for an empty text.
std::optional<std::string> getstring(std::string_view text);

// The nickname `name` (any case): its full name, the address filled from
// it (an Internet nickname goes to the gateway); nullopt when none matches.
std::optional<std::string> alias_lookup(NetAddress& address, std::string_view name);
// The default subject of the nickname `name`, or nullopt.
std::optional<std::string> subj_lookup(std::string_view name);

// Resolves a typed name: a nickname, else the name itself with the address
// from the user lists or the nodelist (when do_lookup is on). An address
// nothing was found for keeps the `fake` flag.
std::string addr_lookup(std::string_view name, NetAddress& address);

}  // namespace tumek
