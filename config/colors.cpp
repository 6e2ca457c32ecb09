// Owner of the colour map, its defaults and the colour tables.
#include "config/colors.h"

#include "config/cfgout.h"
#include "core/strextra.h"

namespace tumek {

namespace {

// One attribute byte per ColorSlot, in enum order. A new slot needs its byte at the same position
// here: a list that is too short still compiles and fills the end with zeros.
constexpr std::array<uint8_t, kColorSlots> kDefaultColors = {
    0x03, 0x07, 0x02, 0x03, 0x13, 0x03, 0x02, 0x03, 0x1B, 0x13, 0x14, 0x0E, 0x1B,
    0x13, 0x0F, 0x70, 0x7E, 0x70, 0x73, 0x20, 0x20, 0x70, 0x70, 0x30, 0x70, 0x70,
    0x70, 0x70, 0x30, 0x30, 0x3F, 0x30, 0x70, 0x04, 0x0E, 0x03, 0x02, 0x13,
};

}  // namespace

std::array<uint8_t, kColorSlots> cm = kDefaultColors;

// Plain names give the low four bits (foreground), names with "_" the high four (background), so
// two values combine with OR: "Yellow" and "_Blue" make 0x0E | 0x10 = 0x1E.
const std::array<ColorName, 34> colortable = {{
    {"Black", 0},     {"Blue", 1},      {"Green", 2},      {"Cyan", 3},      {"Red", 4},
    {"Magenta", 5},   {"Brown", 6},     {"LGrey", 7},      {"DGrey", 8},     {"LBlue", 9},
    {"LGreen", 10},   {"LCyan", 11},    {"LRed", 12},      {"LMagenta", 13}, {"Yellow", 14},
    {"White", 15},    {"Intense", 8},   {"_Black", 0x00},  {"_Blue", 0x10},  {"_Green", 0x20},
    {"_Cyan", 0x30},  {"_Red", 0x40},   {"_Magenta", 0x50}, {"_Brown", 0x60}, {"_LGrey", 0x70},
    {"_DGrey", 0x80}, {"_LBlue", 0x90}, {"_LGreen", 0xA0}, {"_LCyan", 0xB0}, {"_LRed", 0xC0},
    {"_LMagenta", 0xD0}, {"_Yellow", 0xE0}, {"_White", 0xF0}, {"_Blink", 0x80},
}};

// AssignColor uses the position found here as the index into cm, so the order has to match
// ColorSlot exactly.
const std::array<std::string_view, kColorSlots> cfgcolors = {
    "MainNorm",    "MainQuote",  "MainKludge",  "MainTempl",   "MainInfo",   "MainDivide", "MainHeader",
    "MainHdrTxt",  "MainBlock",  "MainEdit",    "MainWarn",    "MainNetInf", "MenuBorder", "MenuNorm",
    "MenuSelect",  "HelpBorder", "HelpTitle",   "HelpNorm",    "HelpHilight", "InfoBorder", "InfoNorm",
    "InputBorder", "InputNorm",  "InputEdit",   "DlgBorder",   "DlgNorm",    "DlgChNorm",  "DlgChSel",
    "DlgEnNorm",   "DlgEnSel",   "DlgButSel",   "DlgButNorm",  "DlgButShadow", "ListBdr",  "ListTitle",
    "ListNorm",    "ListInfo",   "ListSelect",
};

void reset_colors() { cm = kDefaultColors; }

// The table's values run from 0 to 0xF0, so -1 cannot be mistaken for a colour.
int GetColor(std::string_view name) {
  for (const auto& c : colortable)
    if (stricmp(c.name, name) == 0) return c.value;
  cfg_print("\nUnknown color: '%s'\n", printable(name).c_str());
  return -1;
}

int AssignColor(std::string_view element, int attribute) {
  for (size_t i = 0; i < cfgcolors.size(); ++i) {
    if (stricmp(cfgcolors[i], element) == 0) {
      // The cast keeps eight bits and would turn -1 into 0xFF, so callers have to reject a failed
      // GetColor first, as do_color does.
      cm[i] = static_cast<uint8_t>(attribute);
      return 1;
    }
  }
  cfg_print("\nUnknown colour argument: '%s'\n", printable(element).c_str());
  return 0;
}

}  // namespace tumek
