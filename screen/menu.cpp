// The pick list: strings one per row with a highlight bar moved by the
// cursor keys, by paging, or by typing (incremental search in mode 1, first
// letter in modes 2, 6 and 7). Rows are relative to the list window.
#include "screen/menu.h"

#include <algorithm>
#include <cctype>

#include "config/colors.h"
#include "config/settings.h"
#include "screen/keydecode.h"

namespace tumek {

namespace {

// Runs a pick list in a window that the caller supplies or that DoMenu opens. SelBox fills a
// PickList, draws the first page, then loops, turning each key or mouse event into a move, a
// search step or a result: -1 means given up, 0 and up is the chosen index, and -2, used only
// inside the loop, means go on. The moves keep row == top + s - first, so bar, page and selection
// agree. Drawing goes to the current window, so the list must be made current again after the
// parent's prompt is drawn.
constexpr int kIndent = 1;
constexpr size_t kMaxSearch = 28;

bool PicksByFirstLetter(int mode) { return mode == 2 || mode == 6 || mode == 7; }

int Upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  return true;
}

// One run of SelBox.
struct PickList {
  const std::vector<std::string>& strings;
  // p is bottom - top, one less than the number of rows shown: rows 0 to 5 give p = 5 and a page
  // of six.
  int n, top, bottom, p, width;
  WindowRec* parent;
  WindowRec* list;
  int hattr, nattr, mode;
  std::string_view prompt;
  int s = 0, first = 0, row = 0;
  std::string search{};

  bool EchoesSearch() const { return mode == 1 && !prompt.empty(); }
  int SearchColumn() const { return int(prompt.size()) + 4; }

  void DrawPage() { SelShowPage(strings, top, bottom, width, first, nattr, kIndent); }
  void DrawRow(int attr) {
    if (s >= 0 && s < n) SelShowItem(strings[size_t(s)], row, width, attr, kIndent);
  }

  void OnParent(auto draw) {
    if (!parent) return;
    WCurr(parent);
    draw();
    WCurr(list);
  }

  void ShowPrompt() {
    OnParent([&] {
      // The ">>", the prompt and the ":" take size + 3 cells, and SearchColumn leaves one blank
      // after them: with "Area" the typed text starts at column 8.
      WClear(SearchColumn(), 0, maxx - 33, 0, cm[MainNetInf]);
      WPrintf(0, 0, cm[MenuNorm], ">>%.*s:", int(prompt.size()), prompt.data());
    });
  }

  // Places s for the first page: on the last page if it is there, else at
  // the top.
  void PlaceInitial(int initial) {
    s = std::clamp(initial, 0, std::max(n - 1, 0));
    // With n = 20 and p = 5, initial 18 gives first = 14 and row = top + 4, while initial 10 is
    // put on the top row.
    if (n - s <= p) {
      first = std::max(n - 1 - p, 0);
      row = top + s - first;
    } else {
      first = s;
      row = top;
    }
  }

  // Every move: old row normal, then the new selection highlighted.
  void Up() {
    if (s <= 0) return;
    DrawRow(nattr);
    --s;
    if (row == top) {
      // The selection is on the edge row, so the page moves under it: row stays, first changes,
      // and the final DrawRow fills the line that the scroll exposed.
      WScroll(kIndent, top, width, bottom, 0);
      --first;
    } else {
      --row;
    }
    DrawRow(hattr);
  }

  void Down() {
    if (s >= n - 1) return;
    DrawRow(nattr);
    ++s;
    if (row == bottom) {
      WScroll(kIndent, top, width, bottom, 1);
      ++first;
    } else {
      ++row;
    }
    DrawRow(hattr);
  }

  // The page, the selection and the prompt again, after a resize (the
  // window layer placed the window).
  void Redraw() {
    DrawPage();
    if (n > 0) DrawRow(hattr);
    if (!EchoesSearch()) return;
    if (search.empty()) {
      ShowPrompt();
    } else {
      OnParent([&] { WWriteStr(SearchColumn(), 0, cm[MenuNorm], search); });
    }
  }

  void Jump(int new_s, int new_first, int new_row) {
    DrawRow(nattr);
    s = new_s;
    first = new_first;
    row = new_row;
    DrawPage();
    DrawRow(hattr);
  }

  void Home() {
    if (s > 0) Jump(0, 0, top);
  }
  void End() {
    if (s >= n - 1) return;
    int f = std::max(n - p - 1, 0);
    Jump(n - 1, f, top + (n - 1) - f);
  }
  void PgUp() {
    if (s <= 0) return;
    int t = std::max(s - p, 0);
    Jump(t, t, top);
  }
  void PgDn() {
    if (s >= n - 1) return;
    int old = s;
    int t = std::min(s + p, n - 1);
    int f = old, r = top + (t - old);
    // With n = 20, p = 5 and s = 17, t is 19 and CalcDef turns f = 17 into 14 and r into bottom,
    // so the last page stays full.
    CalcDef(n, t, &f, top, bottom, &r);
    Jump(t, f, r);
  }

  void Backspace() {
    if (search.empty() || !EchoesSearch()) return;
    search.pop_back();
    OnParent([&] { WWriteStr(SearchColumn() + int(search.size()), 0, cm[MainNetInf], " "); });
  }

  // Shows a mode-1 match: on the last page when fewer than p strings follow
  // it, else at the top.
  void ShowMatch(int m) {
    if (n - 1 - m < p) {
      int f = std::max(n - 1 - p, 0);
      Jump(m, f, top + m - f);
    } else {
      Jump(m, m, top);
    }
  }

  bool Matches(int i, int c) const {
    const std::string& text = strings[size_t(i)];
    // Mode 1 compares from the second character, so "b" finds "*Beta". The empty test must come
    // first because substr(1) on an empty string_view throws.
    if (mode == 1) return !text.empty() && StartsWithNoCase(std::string_view(text).substr(1), search);
    if (PicksByFirstLetter(mode)) return !text.empty() && Upper(text[0]) == c;
    return false;
  }

  // Returns the index to give back at once, or -2 to go on.
  int Search(int key) {
    int c = Upper(key);
    if (EchoesSearch()) {
      if (search.size() >= kMaxSearch) return -2;
      search += char(c);
      OnParent([&] { WWriteStr(SearchColumn(), 0, cm[MenuNorm], search); });
    } else {
      search.assign(1, char(c));
    }
    for (int k = 0; k < n; ++k) {
      // Starting at s itself keeps the current string while it still matches the longer text; the
      // modulo wraps past the end, and no match leaves the bar alone.
      int i = (s + k) % n;
      if (!Matches(i, c)) continue;
      if (PicksByFirstLetter(mode)) {
        DrawRow(nattr);
        return i;
      }
      if (i != s) ShowMatch(i);
      return -2;
    }
    return -2;
  }

  // Mouse codes of a mouse source; none exists on a terminal yet.
  int Mouse(const EventRec& e, int* queued) {
    if (e.code == 248 || e.code == 254) return -1;
    if (e.code < 251 || e.code > 253) return -2;
    int x = 0, y = 0;
    WndGetRel(e.col, e.row, &x, &y);
    if (y < top || y > bottom) {
      // Above or below the list, 251 and 252 become a cursor key that SelBox takes on its next
      // pass, so scrolling goes through Up and Down; 253 does nothing there.
      if (e.code != 253) *queued = y < top ? kKeyUp : kKeyDown;
      return -2;
    }
    if (x < kIndent || x > width) return -2;
    int target = first + (y - top);
    if (target >= n) return -2;
    if (target != s) {
      DrawRow(nattr);
      s = target;
      row = y;
      DrawRow(hattr);
    }
    return e.code == 253 ? s : -2;
  }
};

}  // namespace

void SelShowItem(std::string_view text, int row, int width, int attr, int indent) {
  std::string line(size_t(std::max(indent, 0)), ' ');
  line += text;
  WPutsn(indent, row, width, attr, line);
}

void SelShowPage(const std::vector<std::string>& strings, int first_row, int last_row, int width,
                 int first, int attr, int indent) {
  int i = std::max(first, 0);
  for (int row = first_row; row <= last_row; ++row, ++i) {
    if (i < int(strings.size()))
      SelShowItem(strings[size_t(i)], row, width, attr, indent);
    else
      SelShowItem(" ", row, width, attr, indent);
  }
}

// Acts when fewer than bottom - top strings follow *first and the list is longer than that.
// Setting *row to bottom fits only a selection on the last string, which PgDn ensures: count 20
// and *first 17 give 14.
void CalcDef(int count, int, int* first, int top, int bottom, int* row) {
  if (count - (*first + 1) < bottom - top && bottom - top < count) {
    *row = bottom;
    *first = count + top - bottom - 1;
  }
}

int SelBox(const std::vector<std::string>& strings, int top, int bottom, int width, int initial,
           WindowRec* parent, WindowRec* list, int hattr, int nattr, int mode,
           std::string_view prompt) {
  int n = int(strings.size());
  // bottom becomes n, not n - 1, so with top 0 a three-string list in ten rows uses rows 0 to 3
  // and the last of them is blank.
  if (n < bottom) bottom = n;
  if (bottom < top) bottom = top;  // at least one row, whatever the caller's rectangle
  PickList pl{strings, n, top, bottom, bottom - top, width, parent, list, hattr, nattr, mode, prompt};
  pl.PlaceInitial(initial);
  pl.DrawPage();
  if (n > 0) pl.DrawRow(hattr);
  // The scope holds a pointer to pl and is declared after it, so it is destroyed first on every
  // return.
  RelayoutScope relayout([](void* list) { static_cast<PickList*>(list)->Redraw(); }, &pl, RelayoutScope::kOver);
  TTClearQue();
  int queued = 0;
  for (;;) {
    // An empty search redraws the prompt on each pass, which wipes the letters left on screen
    // after a move cleared the text.
    if (pl.EchoesSearch() && pl.search.empty()) pl.ShowPrompt();
    EventRec e;
    if (queued) {
      e.kind = EVENT_KEY;
      e.code = queued;
      queued = 0;
    } else {
      MnuGetMsg(&e, list ? list->id : 0);
    }
    if (e.kind == EVENT_MOUSE) {
      int r = pl.Mouse(e, &queued);
      if (r != -2) return r;
      continue;
    }
    if (e.kind != EVENT_KEY) continue;
    int code = e.code;
    // s is 0 here without being a valid index, so Enter must not return it.
    if (n == 0) {
      // Nothing to choose: Enter gives up like Escape.
      if (code == kKeyEscape || code == kKeyAltX || code == kKeyEnter) return -1;
      continue;
    }
    bool moved = true;
    switch (code) {
      case kKeyUp: pl.Up(); break;
      case kKeyDown: pl.Down(); break;
      case kKeyHome: pl.Home(); break;
      case kKeyEnd: pl.End(); break;
      case kKeyPgUp: pl.PgUp(); break;
      case kKeyPgDn: pl.PgDn(); break;
      case kKeyEnter: return pl.s;
      case kKeyEscape:
      case kKeyAltX: return -1;
      case kKeyBackspace:
        pl.Backspace();
        moved = false;
        break;
      default:
        moved = false;
        if (code >= 33 && code <= 126) {
          int r = pl.Search(code);
          if (r != -2) return r;
        }
        break;
    }
    if (moved) pl.search.clear();
  }
}

int DoMenu(int x1, int y1, int x2, int y2, const std::vector<std::string>& strings, int initial,
           int mode, std::string_view prompt) {
  WindowRec* prev = Wtop();
  WindowRec* w = WndOpen(x1 - 1, y1 - 1, x2 + 3, y2 + 1, WND_SHADOW | WND_DOUBLE, cm[MenuBorder],
                         cm[MenuNorm]);
  if (!w) return -1;
  // Rows count from 0 inside the window: y1 = 5 and y2 = 14 give rows 0 to 9.
  int r = SelBox(strings, 0, y2 - y1, x2 - x1 + 2, initial, prev, w, cm[MenuSelect], cm[MenuNorm],
                 mode, prompt);
  WClose(w);
  WCurr(prev);
  return r;
}

}  // namespace tumek
