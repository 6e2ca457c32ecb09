// The switch table: configuration names of the boolean fields of SwitchVars.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "config/settings.h"

namespace tumek {

struct SwitchName {
  std::string_view name;
  int32_t SwitchVars::*field;
};
// The 27 switch names in table order.
extern const std::array<SwitchName, 27> cfgswitches;

// Stores 0 or 1 in the switch named (ignoring case); an unknown name gets a
// message. Returns 1 when stored.
int AssignSwitch(std::string_view name, int value);

}  // namespace tumek
