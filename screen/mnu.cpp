// The menu bar: items at fixed places that run a function, open a sub-menu
// or return their id; and the reader's mouse menu.
#include "screen/menu.h"

#include "config/settings.h"
#include "screen/keydecode.h"

namespace tumek {

namespace {

// Runs a menu of items until one is chosen or the user leaves. ProcessMenu draws the items in the
// colours set by MnuSetColours, registers their rectangles as a hot group, then passes each event
// to Handle, which moves the highlight and says whether to read on, choose or leave. A chosen item
// opens its sub-menu, runs its action or has its id returned. A sub-menu is a nested ProcessMenu
// on the same event record, so the event that ended it is handled again by the menu above.
int bc = 0, nc = 0, sc = 0;  // frame, normal item, highlighted item

// Any of these bits makes ProcessMenu draw into the current window: the mask is 100, and types 22,
// 50 and 118 all meet it, while a type such as 18 would get a window of its own.
constexpr int kDrawsIntoCurrent = 4 | 32 | 64;
constexpr int kReturnsId = 1;
constexpr int kMenuGroupWid = 1;

MenuRec MakeMouseMenu() {
  MenuRec m;
  m.type = 118;
  m.wflags = WND_NOFRAME;
  m.textpos = 1;
  m.width = 7;
  m.initial = 0;
  m.count = 4;
  struct Row {
    int id, flags;
    const char* text;
    int hotkey, from_right;
  };
  constexpr Row kRows[] = {
      {ID_MNU_SCAN, 0, "Scan", 'c', 28},
      {ID_MNU_LIST, 0, "List", 'l', 21},
      {ID_MNU_SETUP, 0, "Setup", 's', 14},
      {ID_MNU_QUIT, kReturnsId, "Quit", 'q', 7},
  };
  for (size_t i = 0; i < std::size(kRows); ++i) {
    MenuItem& it = m.items[i];
    it.id = kRows[i].id;
    it.flags = kRows[i].flags;
    it.text = kRows[i].text;
    it.hotkey = kRows[i].hotkey;
    it.row = 0;
    it.col = maxx - kRows[i].from_right;
  }
  return m;
}

struct MenuRun {
  MenuRec* m;
  HotGroup hot{};
  int cur = 0;

  bool Vertical() const { return m->type == MENU_VERTICAL; }
  bool Horizontal() const { return m->type == MENU_HORIZONTAL; }
  MenuItem& Item(int i) { return m->items[size_t(i)]; }

  void Highlight(int i) {
    if (i == cur) return;
    DispItem(&Item(cur), nc, m->textpos, m->width, m->type);
    cur = i;
    DispItem(&Item(cur), sc, m->textpos, m->width, m->type);
  }

  int ItemAt(int col, int row) const {
    for (int i = 0; i < hot.count; ++i) {
      // Both edges count, so neighbours share a column: with mouse menu items at 52 and 59 and
      // width 7, column 59 belongs to Scan, the first match.
      const HotItem& h = hot.items[size_t(i)];
      if (h.x1 <= col && col <= h.x2 && h.y1 <= row && row <= h.y2) return i;
    }
    return -1;
  }
};

enum class Next { kRead, kChoose, kLeave };

Next Handle(MenuRun& r, const EventRec& e) {
  if (e.kind == EVENT_KEY) {
    switch (e.code) {
      case kKeyEnter: return Next::kChoose;
      case kKeyEscape: return Next::kLeave;
      case kKeyUp:
        if (r.Vertical()) r.Highlight(PrevItem(r.m->count, r.cur));
        return Next::kRead;
      case kKeyDown:
        if (r.Item(r.cur).submenu) return Next::kChoose;
        if (r.Vertical()) r.Highlight(NextItem(r.m->count, r.cur));
        return Next::kRead;
      case kKeyLeft:
      case kKeyRight:
        if (!r.Horizontal()) return Next::kLeave;
        r.Highlight(e.code == kKeyLeft ? PrevItem(r.m->count, r.cur) : NextItem(r.m->count, r.cur));
        return Next::kRead;
      default: return Next::kRead;
    }
  }
  if (e.kind == EVENT_COMMAND) {
    int i = GetFocus(r.m->items.data(), r.m->count, e.item);
    if (i < 0) return (r.Vertical() && e.code != r.m->keepcode) ? Next::kLeave : Next::kRead;
    switch (e.code) {
      case 249:
      case 253:
        r.Highlight(i);
        return Next::kChoose;
      case 251:
      case 252:
      case 255:
        r.Highlight(i);
        return r.Item(i).submenu ? Next::kChoose : Next::kRead;
      default: return Next::kRead;
    }
  }
  if (e.kind == EVENT_MOUSE && (e.code == 249 || e.code == 253)) return Next::kLeave;
  return Next::kRead;
}

}  // namespace

MenuRec MouseMnu = MakeMouseMenu();

void MnuSetColours(int frame, int normal, int highlight) {
  bc = frame;
  nc = normal;
  sc = highlight;
}

int NextItem(int count, int i) { return i + 1 == count ? 0 : i + 1; }
int PrevItem(int count, int i) { return i - 1 < 0 ? count - 1 : i - 1; }

int GetFocus(const MenuItem* items, int count, int id) {
  for (int i = 0; i < count; ++i)
    if (items[i].id == id) return i;
  return -1;
}

void DispItem(const MenuItem* item, int attr, int textpos, int width, int type) {
  if (!item || item->text.empty()) return;
  std::string field(size_t(std::max(textpos, 0)), ' ');
  field += item->text;
  WPutsn(type == MENU_VERTICAL ? 0 : item->col, item->row, width, attr, field);
}

int ProcessMenu(MenuRec* m, EventRec* ev, int display_only) {
  if (m->wflags & WND_INSET) m->wflags = WND_SINGLE;
  WindowRec* prev = Wtop();
  WindowRec* own = nullptr;
  if (!display_only && !(m->type & kDrawsIntoCurrent)) {
    own = WndOpen(m->x1, m->y1, m->x2, m->y2, m->wflags, bc, nc);
    if (!own) return -1;
  }
  MenuRun r{m};
  // Items are drawn relative to the window, but the hot rectangles need its frame added, one cell
  // on each axis unless WND_NOFRAME is set.
  int o = (m->wflags & WND_NOFRAME) ? 0 : 1;
  r.hot.wid = kMenuGroupWid;
  for (int i = 0; i < m->count; ++i) {
    const MenuItem& it = m->items[size_t(i)];
    int x = o + m->x1 + it.col, y = o + m->y1 + it.row;
    r.hot.items.push_back({it.id, x, y, x + m->width, y, 0});
    DispItem(&it, nc, m->textpos, m->width, m->type);
  }
  r.hot.count = int(r.hot.items.size());
  if (display_only) return 0;
  // This has to come before the clamp below, whose upper bound would be -1, less than its lower
  // one, which is undefined.
  if (m->count <= 0) {
    if (own) {
      WClose(own);
      WCurr(prev);
    }
    return 0;
  }

  // The group is a local of this call, so every path from here on has to reach PopHotGroup before
  // returning.
  PushHotGroup(&r.hot);
  r.cur = std::clamp(m->initial, 0, m->count - 1);
  if (ev && ev->kind == EVENT_COMMAND) {
    r.cur = std::max(GetFocus(m->items.data(), m->count, ev->item), 0);
  } else if (ev && ev->kind == EVENT_MOUSE) {
    r.cur = std::max(r.ItemAt(ev->col, ev->row), 0);
  }
  DispItem(&r.Item(r.cur), sc, m->textpos, m->width, m->type);

  EventRec local;
  EventRec* e = ev ? ev : &local;
  bool chosen = false;
  bool have_event = false;  // an event left by a sub-menu, handled here
  for (;;) {
    if (chosen) {
      MenuItem& it = r.Item(r.cur);
      if (!it.submenu) {
        if (!(it.flags & kReturnsId) && it.action) it.action();
        break;
      }
      ProcessMenu(it.submenu, e, 0);
      chosen = false;
      // For example, Right in a sub-menu that is not horizontal ends it, and the same key then
      // moves a horizontal bar above to its next item.
      have_event = true;
    }
    if (!have_event) MnuGetMsg(e, kMenuGroupWid);
    have_event = false;
    Next next = Handle(r, *e);
    if (next == Next::kLeave) break;
    chosen = next == Next::kChoose;
  }
  DispItem(&r.Item(r.cur), nc, m->textpos, m->width, m->type);
  PopHotGroup();
  if (own) {
    WClose(own);
    WCurr(prev);
  }
  // chosen is still true only when the loop ended on an item without a sub-menu; leaving finds it
  // false. The event becomes key 0, which Handle ignores, so a menu above does not act on the
  // spent event.
  if (chosen && (r.Item(r.cur).flags & kReturnsId)) {
    e->kind = EVENT_KEY;
    e->code = 0;
    return r.Item(r.cur).id;
  }
  return 0;
}

}  // namespace tumek
