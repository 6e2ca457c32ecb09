// Selection: the pick list (SelBox, usually through DoMenu) and the menu bar
// (ProcessMenu) with the reader's mouse menu MouseMnu.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/events.h"
#include "screen/win.h"

namespace tumek {

int DoMenu(int x1, int y1, int x2, int y2, const std::vector<std::string>& strings, int initial,
           int mode, std::string_view prompt);
int SelBox(const std::vector<std::string>& strings, int top, int bottom, int width, int initial,
           WindowRec* parent, WindowRec* list, int hattr, int nattr, int mode,
           std::string_view prompt);
void SelShowItem(std::string_view text, int row, int width, int attr, int indent);
void SelShowPage(const std::vector<std::string>& strings, int first_row, int last_row, int width,
                 int first, int attr, int indent);
void CalcDef(int count, int index, int* first, int top, int bottom, int* row);

struct MenuRec;

struct MenuItem {
  int id = 0;
  int flags = 0;  // 1: choosing the item returns its id
  std::function<void()> action;
  MenuRec* submenu = nullptr;
  std::string text;
  int hotkey = 0;
  int row = 0, col = 0;
};

constexpr int kMaxMenuItems = 25;

struct MenuRec {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int type = 0;
  int wflags = 0;
  int keepcode = 0;
  int textpos = 0;
  int width = 0;
  int initial = 0;
  int count = 0;
  std::array<MenuItem, kMaxMenuItems> items{};
};

constexpr int MENU_VERTICAL = 50;
constexpr int MENU_HORIZONTAL = 22;

// The reader's mouse menu: Scan, List, Setup, Quit. The reader fills the
// actions of the first three (area_scan, dolist, set_switch) and the columns.
extern MenuRec MouseMnu;
constexpr int ID_MNU_SCAN = 106, ID_MNU_LIST = 111, ID_MNU_SETUP = 108, ID_MNU_QUIT = 104;

int ProcessMenu(MenuRec* menu, EventRec* ev, int display_only);
void DispItem(const MenuItem* item, int attr, int textpos, int width, int type);
int NextItem(int count, int i);
int PrevItem(int count, int i);
int GetFocus(const MenuItem* items, int count, int id);
void MnuSetColours(int frame, int normal, int highlight);

}  // namespace tumek
