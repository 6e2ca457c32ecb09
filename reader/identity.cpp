// The identity menus, the settings dialog and the help index of the reader.
#include "reader/identity.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/utf8.h"
#include "help/help.h"
#include "msgbase/msgrec.h"
#include "reader/display.h"
#include "reader/screen_api.h"

namespace tumek {
namespace {

// Menu pick-list modes: typed characters do nothing in any of them.
constexpr int kAddressMenu = 3, kNodelistMenu = 4, kNameMenu = 5;

bool have_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// One menu line: the text cut or padded to 20 cells.
std::string menu_line(const std::string& text) {
  return TextField(text, 20);
}

// The 20-cell menu in the middle of the screen from row 9, as long as the
// list but never below the status line (longer lists scroll).
int centred_menu(const std::vector<std::string>& items, int initial, int mode) {
  const int count = static_cast<int>(items.size());
  const int bottom = std::min(8 + count, maxy - 2);
  return DoMenu(maxx / 2 - 10, 9, maxx / 2 + 10, bottom, items, initial, mode, "");
}

}  // namespace

void change_curr_addr() {
  const size_t count = std::min(alias.size(), static_cast<size_t>(std::max(switch_vars.address_count, 0)));
  if (count < 2 || !have_area()) return;
  std::vector<std::string> items;
  int initial = 0;
  for (size_t i = 0; i < count; ++i) {
    items.push_back(menu_line(show_address(alias[i])));
    if (show_address(alias[i]) == show_address(CurArea().addr)) initial = static_cast<int>(i);
  }
  const int choice = centred_menu(items, initial, kAddressMenu);
  if (choice < 0) return;
  CurArea().addr = alias[static_cast<size_t>(choice)];
  ShowNewArea();
  ShowMsgHeader(message.get());
}

void change_nodelist() {
  const size_t count = std::min(node_lists.size(), static_cast<size_t>(std::max(switch_vars.nodelist_count, 0)));
  if (count < 2) return;
  std::vector<std::string> items;
  int initial = 0;
  for (size_t i = 0; i < count; ++i) {
    items.push_back(menu_line(node_lists[i].name));
    if (string_vars.nodelist_base == node_lists[i].base && string_vars.nodelist_sysop == node_lists[i].sysop_index)
      initial = static_cast<int>(i);
  }
  const int choice = centred_menu(items, initial, kNodelistMenu);
  if (choice < 0) return;
  const NodelistEntry& chosen = node_lists[static_cast<size_t>(choice)];
  string_vars.nodelist_base = chosen.base;
  string_vars.nodelist_sysop = chosen.sysop_index;
  // The system names of the header come from the nodelist just chosen.
  if (message) ShowMsgHeader(message.get());
}

void change_username() {
  if (!user_list[1].name) return;
  std::vector<std::string> names;
  int width = 0;
  int initial = 0;
  for (const UserEntry& user : user_list) {
    if (!user.name) break;
    std::string name = *user.name;
    if (TextWidth(name) >= maxx - 2) name.resize(TextFit(name, std::max(maxx - 4, 0)));
    width = std::max(width, TextWidth(name));
    if (user.name == string_vars.username) initial = static_cast<int>(names.size());
    names.push_back(std::move(name));
  }
  width = std::min(width, maxx - 4);
  const int count = static_cast<int>(names.size());
  const int choice =
      DoMenu(maxx / 2 - width / 2, 8, maxx / 2 + width / 2, 7 + count, names, initial, kNameMenu, "");
  if (choice < 0) return;
  const UserEntry& chosen = user_list[static_cast<size_t>(choice)];
  string_vars.username = chosen.name;
  if (chosen.lastread_name) {
    string_vars.lastread_file = chosen.lastread_name;
  } else if (user_list[0].lastread_name) {
    string_vars.lastread_file = user_list[0].lastread_name;
  }
  switch_vars.user_offset = chosen.offset;
}

void set_switch() {
  ReadSettings();
  WindowRec* previous = Wtop();
  WindowRec* box = WPopUp(52, 20, WND_INSET | WND_SHADOW, cm[DlgBorder], cm[DlgNorm]);
  if (box == nullptr) return;
  const int result = DoDialog(&settings, 1);
  WClose(box);
  WCurr(previous);
  if (result != ID_OK) return;
  WriteSettings();
  ShowNewArea();
  ShowMsgHeader(message.get());
  // Read and shown again under the new switches.
  message = KillMsg(std::move(message));
}

void show_help() {
  if (string_vars.help_file) DoHelp(kHelpReader);
}

}  // namespace tumek
