// Owner of the settings records and the lists the configuration fills, and
// of their defaults.
#include "config/settings.h"

#include <cstdlib>

#include "config/area.h"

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

namespace {

// Sets only the switches that start non-zero; the rest rely on InitVars having zeroed the record
// first.
void set_default_switches(SwitchVars& s) {
  s.right_margin = 80;
  s.quote_right = 80;
  s.tab_size = 4;
  s.expand_tabs = 1;
  // The four modes are sums: 1 for Q, 4 for A and 8 for F, so QAF is 1 + 4 + 8 = 13.
  s.replyquote_mode = 1;       // Q
  s.replyotherarea_mode = 5;   // QA
  s.replyfollow_mode = 9;      // QF
  s.replyextra_mode = 13;      // QAF
  s.screen_ready = 1;
  s.HardQuote = 1;
  s.RawCC = 1;
  s.Confirm = 1;
  s.ShowAddr = 1;
  s.MSGIDs = 1;
  s.ChopQuote = 1;
  s.UseMouse = 1;
  s.SOTEOT = 1;
  s.ImportFN = 1;
  s.StatBar = 1;
  s.ShowSystem = 1;
  s.ExtFormat = 1;
}

void set_default_strings(StringVars& s) {
  s.quotestr = " > ";
  s.outfile = "tumek.txt";
  s.echotoss_log = "confmail.out";
  s.lastread_file = "lastread";
  s.config_file = "tumek.cfg";
  s.uucp_name = "UUCP";
  // getenv returns null for an unset variable, and a string must not be built from null.
  if (const char* comspec = std::getenv("COMSPEC")) s.comspec = comspec;
}

}  // namespace

// Everything is emptied before the defaults go in, so a second call drops what an earlier
// configuration filled. The screen size in maxx and maxy is left as it is.
int InitVars() {
  switch_vars = SwitchVars{};
  string_vars = StringVars{};
  user_list = {};
  alias.clear();
  aliaslist.clear();
  node_lists.clear();
  domain_list.clear();
  templates.clear();
  group.clear();
  macros = {};
  cur_start = cur_end = 0;
  uucp_gate = NetAddress{};
  uucp_gate.flags = NetAddress::fake;
  set_default_switches(switch_vars);
  set_default_strings(string_vars);
  use_area_address_defaults();
  return 1;
}

// Leaves the strings absent and the switches zero, not at their defaults. The lists keep their
// contents until the next InitVars.
void DeinitMem() {
  switch_vars = SwitchVars{};
  string_vars = StringVars{};
}

}  // namespace tumek
