// The area picker's windows and its list loop.
#include "reader/picker.h"

#include <algorithm>
#include <cctype>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "help/help.h"
#include "reader/area_entry.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/scan.h"
#include "reader/screen_api.h"
#include "reader/seams.h"

namespace tumek {

int tumekerr = 0;

namespace {

constexpr size_t kMaxSearch = 28;
constexpr int kNoChoice = -2;

// The start picker and the destination picker differ only in these.
struct PickerKind {
  std::string_view prompt;  // row 0 shows ">>" prompt ":" and the typed name
  bool start;               // Escape asks before leaving the program; "*" counts the areas
  int search_column() const { return static_cast<int>(prompt.size()) + 4; }
};
constexpr PickerKind kStartPicker{"Pick New Area", true};

// The picker's frame and column titles in the current window.
void draw_picker_frame() {
  WClear(0, 0, maxx - 1, maxy - 3, cm[MenuBorder]);
  WBox(0, 0, maxx - 1, maxy - 3, cm[MenuBorder], 2);
  WWriteStr(3, 0, cm[ListTitle], "EchoID");
  WWriteStr(maxx - 21, 0, cm[ListTitle], "Msgs");
  WWriteStr(maxx - 13, 0, cm[ListTitle], "New");
  WWriteStr(maxx - 7, 0, cm[ListTitle], "Last");
}

// The picker's window over rows 1 to maxy - 2 with its frame and column titles.
WindowRec* open_picker_window() {
  WindowRec* w = WndOpen(0, 1, maxx - 1, maxy - 2, 1, cm[MenuBorder], cm[MenuBorder]);
  if (w == nullptr) return nullptr;
  draw_picker_frame();
  return w;
}

bool scanned() { return switch_vars.areas_scanned != 0; }

struct Page {
  std::vector<std::string>* list;
  int top, bottom, width, indent, hi, norm;
  int first = 0;  // index shown on the top row
  int sel = 0;

  int count() const { return static_cast<int>(list->size()); }
  int rows() const { return bottom - top; }  // page size minus one, as the pick list counts
  void row(int index, int attr) const {
    const std::string& text = (*list)[static_cast<size_t>(index)];
    WPutsn(1, top + index - first, width, attr, std::string(static_cast<size_t>(indent), ' ') + text);
  }
  void draw() const {
    for (int r = top; r <= bottom; ++r) {
      const int i = first + r - top;
      if (i < count()) {
        row(i, norm);
      } else {
        WPutsn(1, r, width, norm, " ");
      }
    }
    row(sel, hi);
  }
  // One step up or down: the bar moves, or at the edge of the page the rows
  // scroll by one line and only the uncovered row is drawn.
  void step(int delta) {
    const int next = sel + delta;
    if (next < 0 || next >= count()) return;
    row(sel, norm);
    sel = next;
    if (sel < first || sel > first + rows()) {
      first += delta;
      WScroll(1, top, width - 1, bottom, delta > 0 ? 1 : 0);
    }
    row(sel, hi);
  }
  // Keeps the selection on the page, scrolling as little as needed.
  void follow() {
    if (sel < first) first = sel;
    if (sel > first + rows()) first = sel - rows();
  }
  // A click: 248 and 254 leave (-1); 251 to 253 on a list row move the bar
  // there and 253 chooses it; 251 and 252 above or below the list stand for
  // Up or Down. Anything else gives kNoChoice.
  int click(const EventRec& ev, int* queued) {
    if (ev.code == 248 || ev.code == 254) return -1;
    if (ev.code < 251 || ev.code > 253) return kNoChoice;
    int x = 0, y = 0;
    WndGetRel(ev.col, ev.row, &x, &y);
    if (y < top || y > bottom) {
      if (ev.code != 253) *queued = y < top ? rkey::Up : rkey::Down;
      return kNoChoice;
    }
    if (x < indent || x > width) return kNoChoice;
    const int target = first + (y - top);
    if (target >= count()) return kNoChoice;
    if (target != sel) {
      row(sel, norm);
      sel = target;
      row(sel, hi);
    }
    return ev.code == 253 ? sel : kNoChoice;
  }
  // Fills the last page when it would end in blank rows (the pick list's CalcDef).
  void fill_last_page() {
    if (count() - (first + 1) < rows() && rows() < count()) first = count() - 1 - rows();
  }
};

// What the picker needs to draw itself again for a new screen size.
struct PickerRelayout {
  Page* page;
  WindowRec* parent;
  WindowRec* wnd;
  const std::string* search;
  const PickerKind* kind;
};

void prompt_line(const PickerKind& kind, WindowRec* parent, WindowRec* wnd);
void show_search(const PickerKind& kind, WindowRec* parent, WindowRec* wnd, const std::string& search);

// The rows, the width and the area lines follow the screen; the selection
// stays and is kept on the page.
void relayout_picker(void* context) {
  auto* p = static_cast<PickerRelayout*>(context);
  Page& page = *p->page;
  WCurr(p->wnd);
  draw_picker_frame();
  *page.list = BuildList(scanned(), maxx);
  page.width = maxx - 2;
  page.bottom = std::min(maxy - 4, page.top + page.count() - 1);
  page.first = std::min(page.first, std::max(0, page.count() - 1 - page.rows()));
  page.follow();
  page.draw();
  prompt_line(*p->kind, p->parent, p->wnd);
  if (!p->search->empty()) show_search(*p->kind, p->parent, p->wnd, *p->search);
}

void prompt_line(const PickerKind& kind, WindowRec* parent, WindowRec* wnd) {
  WCurr(parent);
  WClear(kind.search_column() - 1, 0, maxx - 36, 0, cm[MainNetInf]);
  WWriteStr(0, 0, cm[MenuNorm], ">>" + std::string(kind.prompt) + ":");
  WCurr(wnd);
}

void show_search(const PickerKind& kind, WindowRec* parent, WindowRec* wnd, const std::string& search) {
  WCurr(parent);
  WWriteStr(kind.search_column(), 0, cm[MenuNorm], search);
  WCurr(wnd);
}

void clear_search_tail(const PickerKind& kind, WindowRec* parent, WindowRec* wnd, size_t length) {
  WCurr(parent);
  WClear(kind.search_column() + static_cast<int>(length), 0, maxx - 36, 0, cm[MainNetInf]);
  WCurr(wnd);
}

// The picker's own help topic; a help file compiled before it had one
// shows the reader's.
void picker_help() {
  if (reader_seams.show_picker_help) return reader_seams.show_picker_help();
  if (!string_vars.help_file) return;
  DoHelp(numTopics > kHelpPicker ? kHelpPicker : kHelpReader);
}

// Shows a search match: on the last page when fewer than a page of areas
// follow it, else as the first row.
void show_match(Page& page, int match) {
  page.sel = match;
  if (page.count() - match <= page.rows()) {
    page.first = std::max(0, page.count() - 1 - page.rows());
  } else {
    page.first = match;
  }
  page.draw();
}

// The list loop of both pickers.
int area_box(std::vector<std::string>& list, int top, int bottom, int width, int initial, WindowRec* parent,
             WindowRec* wnd, int hiattr, int normattr, int indent, const PickerKind& kind) {
  Page page{&list, top, bottom, width, indent, hiattr, normattr};
  const int n = page.count();
  if (n == 0) return -1;
  page.bottom = std::min(bottom, top + n - 1);
  page.sel = std::clamp(initial, 0, n - 1);
  if (n - page.sel <= page.rows()) {
    page.first = std::max(0, n - 1 - page.rows());
  } else {
    page.first = page.sel;
  }
  page.draw();
  TTClearQue();
  std::string search;
  PickerRelayout relayout_context{&page, parent, wnd, &search, &kind};
  RelayoutScope relayout(relayout_picker, &relayout_context);
  int queued = 0;  // a key a click above or below the list stands for
  for (;;) {
    if (search.empty()) prompt_line(kind, parent, wnd);
    EventRec ev{};
    if (queued != 0) {
      ev.kind = EVENT_KEY;
      ev.code = queued;
      queued = 0;
    } else {
      MnuGetMsg(&ev, wnd ? wnd->id : 0);
    }
    const int key = ev.code;
    if (ev.kind == EVENT_MOUSE) {
      const int r = page.click(ev, &queued);
      if (r != kNoChoice) return r;
      continue;
    }
    if (ev.kind != EVENT_KEY) continue;
    if (key == rkey::Up || key == rkey::Down) {
      page.step(key == rkey::Up ? -1 : 1);
      if (!search.empty()) {
        search.clear();
        clear_search_tail(kind, parent, wnd, 0);
      }
      continue;
    }
    bool moved = true;
    switch (key) {
      case rkey::Home: page.sel = 0; page.first = 0; break;
      case rkey::End: page.sel = n - 1; page.first = std::max(0, n - 1 - page.rows()); break;
      case rkey::PgUp:
        page.sel = std::max(0, page.sel - page.rows());
        page.first = page.sel;
        break;
      case rkey::PgDn:
        if (page.sel < n - 1) {
          page.first = page.sel;
          page.sel = std::min(n - 1, page.sel + page.rows());
          page.fill_last_page();
        }
        break;
      default: moved = false;
    }
    if (moved) {
      page.follow();
      if (!search.empty()) {
        search.clear();
        clear_search_tail(kind, parent, wnd, 0);
      }
      page.draw();
      continue;
    }
    if (key == rkey::Enter) return page.sel;
    if (key == rkey::AltX) return -1;
    if (key == rkey::AltI && reader_seams.allsearch_picker) {
      const int hit_area = reader_seams.allsearch_picker();
      if (hit_area >= 0) return hit_area;
      page.draw();
      continue;
    }
    if (key == rkey::F1 || key == rkey::AltH) {
      picker_help();
      continue;
    }
    if (key == rkey::Escape) {
      if (!kind.start || !switch_vars.Confirm || confirm("Exit Tumek/UNX?")) return -1;
      continue;
    }
    if (key == '*' && kind.start) {
      arealist_area_scan();
      list = BuildList(scanned(), maxx);
      page.draw();
      continue;
    }
    if (key == rkey::Backspace) {
      if (!search.empty()) {
        search.pop_back();
        clear_search_tail(kind, parent, wnd, search.size());
      }
      continue;
    }
    // A name is typed with its blanks, but does not begin with one.
    if (key >= 32 && key <= 126 && key != '*' && !(key == ' ' && search.empty())) {
      if (search.size() >= kMaxSearch) continue;
      search += static_cast<char>(std::toupper(key));
      show_search(kind, parent, wnd, search);
      const int match = find_area(arealist, page.sel, search);
      if (match >= 0 && match != page.sel) show_match(page, match);
    }
  }
}

}  // namespace

int AreaBox(std::vector<std::string>& list, int top, int bottom, int width, int initial,
            WindowRec* parent, WindowRec* wnd, int hiattr, int normattr, int indent) {
  return area_box(list, top, bottom, width, initial, parent, wnd, hiattr, normattr, indent, kStartPicker);
}

int mainArea() {
  tumekerr = 0;
  // Back from a hit of the all-area list: the list comes first.
  if (reader_seams.allsearch_resume) {
    if (const int hit_area = reader_seams.allsearch_resume(); hit_area >= 0) return hit_area;
  }
  WindowRec* previous = Wtop();
  WindowRec* wnd = open_picker_window();
  if (wnd == nullptr) {
    tumekerr = 1;
    return -1;
  }
  std::vector<std::string> alist = BuildList(scanned(), maxx);
  const int bottom = std::min(maxy - 4, static_cast<int>(alist.size()));
  const int r = AreaBox(alist, 1, bottom, maxx - 2, switch_vars.current_area, previous, wnd,
                        cm[MenuSelect], cm[MenuNorm], 1);
  if (r < 0) tumekerr = 1;
  WClose(wnd);
  WCurr(previous);
  return r;
}

int selectarea(std::string_view prompt) {
  tumekerr = 0;
  WindowRec* previous = Wtop();
  WClear(0, 0, maxx - 36, 0, cm[MainNetInf]);
  WindowRec* wnd = open_picker_window();
  int r = -1;
  if (wnd != nullptr) {
    std::vector<std::string> alist2 = BuildList(scanned(), maxx);
    const int bottom = std::min(maxy - 4, static_cast<int>(alist2.size()));
    r = area_box(alist2, 1, bottom, maxx - 2, switch_vars.current_area, previous, wnd, cm[MenuSelect],
                 cm[MenuNorm], 1, PickerKind{prompt, false});
    WClose(wnd);
    WCurr(previous);
  }
  if (r < 0) {
    tumekerr = 1;
    r = switch_vars.current_area;
  }
  return r;
}

}  // namespace tumek
