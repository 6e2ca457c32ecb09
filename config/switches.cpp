// Owner of the switch table.
#include "config/switches.h"

#include "config/cfgout.h"
#include "core/strextra.h"

namespace tumek {

// Each entry pairs a name with a pointer to a member, so one loop can set any switch. The array
// size must match the list: a larger one would add entries with an empty name and a null pointer.
// expand_tabs has no entry and cannot be set by name.
const std::array<SwitchName, 27> cfgswitches = {{
    {"HardQuote", &SwitchVars::HardQuote},   {"SaveCC", &SwitchVars::SaveCC},
    {"RawCC", &SwitchVars::RawCC},           {"SEEN-BYs", &SwitchVars::SEEN_BYs},
    {"ShowNotes", &SwitchVars::ShowNotes},   {"Confirm", &SwitchVars::Confirm},
    {"ShowAddr", &SwitchVars::ShowAddr},     {"MSGIDs", &SwitchVars::MSGIDs},
    {"OpusDate", &SwitchVars::OpusDate},     {"DateArvd", &SwitchVars::DateArvd},
    {"ChopQuote", &SwitchVars::ChopQuote},   {"QQuotes", &SwitchVars::QQuotes},
    {"UseLastr", &SwitchVars::UseLastr},     {"ShowCR", &SwitchVars::ShowCR},
    {"ShowEOL", &SwitchVars::ShowEOL},       {"RealMsgN", &SwitchVars::RealMsgN},
    {"UseMouse", &SwitchVars::UseMouse},     {"EditCROnly", &SwitchVars::EditCROnly},
    {"UsePID", &SwitchVars::UsePID},         {"SOTEOT", &SwitchVars::SOTEOT},
    {"ShowTime", &SwitchVars::ShowTime},     {"ImportFN", &SwitchVars::ImportFN},
    {"DMore", &SwitchVars::DMore},           {"StatBar", &SwitchVars::StatBar},
    {"ShowSystem", &SwitchVars::ShowSystem}, {"ExtFormat", &SwitchVars::ExtFormat},
    {"StartScan", &SwitchVars::StartScan},
}};

// The value is stored just as it is passed, so callers supply 0 or 1.
int AssignSwitch(std::string_view name, int value) {
  for (const auto& s : cfgswitches) {
    if (stricmp(s.name, name) == 0) {
      switch_vars.*(s.field) = value;
      return 1;
    }
  }
  // A string_view need not end in a zero byte, so the name goes through printable to get a C
  // string for %s.
  cfg_print("\nUnknown switch: '%s'\n", printable(name).c_str());
  return 0;
}

}  // namespace tumek
