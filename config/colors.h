// The colour map: one PC attribute byte per kind of screen element, and the
// tables that turn configuration words into attributes and slots.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tumek {

enum ColorSlot : int {
  MainNorm, MainQuote, MainKludge, MainTempl, MainInfo, MainDivide, MainHeader,
  MainHdrTxt, MainBlock, MainEdit, MainWarn, MainNetInf, MenuBorder, MenuNorm,
  MenuSelect, HelpBorder, HelpTitle, HelpNorm, HelpHilight, InfoBorder, InfoNorm,
  InputBorder, InputNorm, InputEdit, DlgBorder, DlgNorm, DlgChNorm, DlgChSel,
  DlgEnNorm, DlgEnSel, DlgButSel, DlgButNorm, DlgButShadow, ListBdr, ListTitle,
  ListNorm, ListInfo, ListSelect,
  kColorSlots
};

extern std::array<uint8_t, kColorSlots> cm;

struct ColorName {
  std::string_view name;
  int value;
};
// Colour names and their attribute bits, in table order.
extern const std::array<ColorName, 34> colortable;
// Element names, indexed by ColorSlot.
extern const std::array<std::string_view, kColorSlots> cfgcolors;

// Puts the default colours back (InitVars does not touch the colour map).
void reset_colors();
// Value of a colour name ignoring case; -1 (after a message) when unknown.
int GetColor(std::string_view name);
// Stores `attribute` in the slot named `element` (ignoring case); an unknown
// element gets a message. Returns 1 when stored.
int AssignColor(std::string_view element, int attribute);

}  // namespace tumek
