// The colour map: one PC attribute byte per kind of screen element.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace tumek
