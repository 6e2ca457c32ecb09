// Owner of the settings records and the lists the configuration fills.
#include "config/settings.h"

namespace tumek {

SwitchVars switch_vars;
StringVars string_vars;
std::array<UserEntry, kUserSlots> user_list;
std::vector<NetAddress> alias;
std::vector<AliasEntry> aliaslist;
std::vector<NodelistEntry> node_lists;
std::vector<NetAddress> domain_list;
NetAddress uucp_gate;
std::vector<std::string> templates;
std::vector<GroupEntry> group;
std::array<std::optional<KeyMacro>, kMacroSlots> macros;
int cur_start = 0, cur_end = 0;
int maxx = 80, maxy = 24;

}  // namespace tumek
