// Windows over the terminal driver. Positions handed in are relative to the
// inside of the current window; everything here turns them into screen
// positions with the window's corner and its inner offsets.
#include "screen/win.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "config/settings.h"
#include "screen/keydecode.h"

namespace tumek {

const char32_t Dbdr[7] = U"\u2551\u2550\u2554\u2557\u255A\u255D";
const char32_t Sbdr[7] = U"\u2502\u2500\u250C\u2510\u2514\u2518";
const char FillChr = '*';

WindowRec* CW = nullptr;
int wndid = 20;

namespace {

enum FramePart { kVertical, kHorizontal, kTopLeft, kTopRight, kBottomLeft, kBottomRight };

std::vector<std::unique_ptr<WindowRec>> open_windows;
bool first_win = true;
unsigned layout_count = 0;  // layouts done so far
bool layout_owed = false;   // a screen missed one while another owned it

struct Offsets {
  int dx, dy;
};

Offsets InnerOffsets(const WindowRec* w) {
  if (w->flags & WND_NOFRAME) return {0, 0};
  if (w->flags & WND_INSET) return {3, 2};
  return {1, 1};
}

// Right-most column text may use, and whether a row is below the inside.
int RightLimit(const WindowRec* w) {
  if (w->flags & WND_NOFRAME) return w->x2;
  return (w->flags & WND_INSET) ? w->x2 - 3 : w->x2 - 1;
}

bool BelowInside(const WindowRec* w, int row) {
  return (w->flags & WND_NOFRAME) ? row > w->y2 : row >= w->y2;
}

void PutCell(int row, int col, char32_t ch, int attr) {
  Cell c = MakeCell(ch, uint8_t(attr));
  TTWriteStr(&c, 1, row, col);
}

// The shadow: the cells right of and below the window keep their
// characters and turn dark grey on black.
void DrawShadow(const WindowRec* w, int save_bottom) {
  auto darken = [&](int row, int col) {
    int r = row - w->y1, c = col - w->x1;
    if (r < 0 || r >= int(w->saved.size()) || c < 0 || c >= int(w->saved[size_t(r)].size())) return;
    Cell cell = w->saved[size_t(r)][size_t(c)];
    // Half of a wide character cannot be darkened alone.
    if (cell.wide() || cell.tail()) cell = MakeCell(' ', 0);
    cell.attr = 0x08;
    TTWriteStr(&cell, 1, row, col);
  };
  for (int row = w->y1 + 1; row <= save_bottom; ++row) {
    darken(row, w->x2 + 1);
    darken(row, w->x2 + 2);
  }
  for (int col = w->x1 + 2; col <= w->x2 + 2; ++col) darken(save_bottom, col);
}

const char32_t* FrameOf(const WindowRec* w) { return (w->flags & WND_SINGLE) ? Sbdr : Dbdr; }

}  // namespace

WindowRec* WndOpen(int x1, int y1, int x2, int y2, int flags, int battr, int wattr) {
  auto owned = std::make_unique<WindowRec>();
  WindowRec* w = owned.get();
  w->id = ++wndid;
  w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
  w->battr = battr & 0xFF;
  w->wattr = wattr & 0xFF;
  w->flags = flags;
  bool shadow = flags & WND_SHADOW;
  int save_right = x2 + (shadow ? 2 : 0);
  int save_bottom = y2 + (shadow ? 1 : 0);
  if (!(flags & WND_NOSAVE)) {
    int width = std::max(0, save_right - x1 + 1);
    for (int row = y1; row <= save_bottom; ++row) {
      std::vector<Cell> cells(static_cast<size_t>(width));
      TTReadStr(cells.data(), width, row, x1);
      w->saved.push_back(std::move(cells));
    }
    if (shadow) DrawShadow(w, save_bottom);
  }
  TTScolor(w->wattr);
  if (!first_win) TTClear(x1, y1, x2, y2);
  first_win = false;
  if (!(flags & WND_NOFRAME))
    WDrwBox(x1, y1, x2, y2, (flags & WND_SINGLE) ? Sbdr : Dbdr, w->battr, flags & WND_INSET);
  open_windows.push_back(std::move(owned));
  CW = w;
  return w;
}

WindowRec* WPopUp(int width, int height, int flags, int battr, int wattr) {
  int cols = term.cols, rows = term.rows;
  int x1 = (width / 2 < cols / 2) ? cols / 2 - width / 2 - 1 : 0;
  int y1 = (height / 2 < rows / 2) ? rows / 2 - height / 2 - 1 : 0;
  int x2 = std::min(x1 + width, cols - 1);
  int y2 = std::min(y1 + height, rows - 1);
  WindowRec* w = WndOpen(x1, y1, x2, y2, flags, battr, wattr);
  if (w) {
    w->popup_width = width;
    w->popup_height = height;
  }
  return w;
}

int WClose(WindowRec* w) {
  if (!w) w = CW;
  if (!w) return 0;
  if (!(w->flags & WND_NOSAVE)) {
    for (size_t i = 0; i < w->saved.size(); ++i)
      TTWriteStr(w->saved[i].data(), int(w->saved[i].size()), w->y1 + int(i), w->x1);
  }
  if (CW == w) CW = nullptr;
  auto it = std::find_if(open_windows.begin(), open_windows.end(),
                         [w](const std::unique_ptr<WindowRec>& p) { return p.get() == w; });
  if (it != open_windows.end()) open_windows.erase(it);
  return 1;
}

void WCloseAll() {
  open_windows.clear();
  CW = nullptr;
  first_win = true;
  wndid = 20;
  layout_owed = false;
}

void WCurr(WindowRec* w) {
  if (w) CW = w;
}

WindowRec* Wtop() { return CW; }

void WDrwBox(int x1, int y1, int x2, int y2, std::u32string_view frame, int attr, int inset) {
  if (frame.size() < 6) return;
  int dx = inset ? 2 : 0, dy = inset ? 1 : 0;
  int left = x1 + dx, right = x2 - dx, top = y1 + dy, bottom = y2 - dy;
  for (int col = left + 1; col <= right - 1; ++col) {
    PutCell(top, col, frame[kHorizontal], attr);
    PutCell(bottom, col, frame[kHorizontal], attr);
  }
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutCell(row, left, frame[kVertical], attr);
    PutCell(row, right, frame[kVertical], attr);
  }
  PutCell(top, left, frame[kTopLeft], attr);
  PutCell(top, right, frame[kTopRight], attr);
  PutCell(bottom, left, frame[kBottomLeft], attr);
  PutCell(bottom, right, frame[kBottomRight], attr);
}

void WBox(int x1, int y1, int x2, int y2, int attr, int style) {
  if (!CW || x1 < 0 || y1 < 0) return;
  Offsets o = InnerOffsets(CW);
  int left = CW->x1 + o.dx, top = CW->y1 + o.dy;
  if (left + x2 > CW->x2 || top + y2 > CW->y2) return;
  WDrwBox(left + x1, top + y1, left + x2, top + y2, (style & WND_DOUBLE) ? Dbdr : Sbdr, attr, 0);
}

void WTitle(std::string_view text, int attr) {
  if (!CW) return;
  bool inset = CW->flags & WND_INSET;
  int row = CW->y1 + (inset ? 1 : 0);
  if (CW->title) {
    // A window without a frame has no frame line to put back: its old
    // title is blanked in the window's own colour.
    bool frameless = CW->flags & WND_NOFRAME;
    int from = frameless ? CW->x1 : CW->x1 + (inset ? 3 : 1);
    int to = frameless ? CW->x2 : CW->x2 - (inset ? 3 : 1);
    char32_t ch = frameless ? U' ' : FrameOf(CW)[kHorizontal];
    int a = frameless ? CW->wattr : CW->battr;
    for (int col = from; col <= to; ++col) PutCell(row, col, ch, a);
    CW->title.reset();
  }
  CW->title = std::string(text);
  TTScolor(attr);
  TTStrWr(text, row, CW->x1 + (CW->x2 - CW->x1 + 1) / 2 - TextWidth(text) / 2);
}

int WWriteStr(int x, int y, int attr, std::string_view text) {
  if (!CW) return 0;
  Offsets o = InnerOffsets(CW);
  int col = CW->x1 + o.dx + x, row = CW->y1 + o.dy + y;
  int limit = RightLimit(CW);
  if (BelowInside(CW, row) || col > limit) return 0;
  if (col + TextWidth(text) - 1 > limit) text = text.substr(0, TextFit(text, limit - col + 1));
  TTScolor(attr);
  TTStrWr(text, row, col);
  return 1;
}

void WPutsCen(int y, int attr, std::string_view text) {
  if (!CW) return;
  int len = TextWidth(text);
  int x = 0;
  if (len <= WndWidth()) x = (CW->x2 - CW->x1 + 1) / 2 - len / 2 - InnerOffsets(CW).dx;
  WWriteStr(x, y, attr, text);
}

int WPrintf(int x, int y, int attr, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (!CW) return 0;
  std::string_view text(buf);
  WWriteStr(x, y, attr, text);
  return TextWidth(text);
}

void WPutsn(int x, int y, int width, int attr, std::string_view text) {
  WWriteStr(x, y, attr, TextField(text, std::clamp(width, 0, 254)));
}

void WFillField(int x, int y, int n, int ch, int attr) {
  n = std::min(n, 254);
  if (n < 1) return;
  WWriteStr(x, y, attr, std::string(size_t(n - 1), char(ch)));
}

void WClear(int x1, int y1, int x2, int y2, int attr) {
  if (!CW) return;
  Offsets o = InnerOffsets(CW);
  int left = CW->x1 + o.dx, top = CW->y1 + o.dy;
  TTScolor(attr);
  TTClear(left + x1, top + y1, left + x2, top + y2);
}

void WClearLine(int y, int attr) { WClear(0, y, WndWidth(), y, attr); }

void WScroll(int x1, int y1, int x2, int y2, int up) {
  if (!CW) return;
  Offsets o = InnerOffsets(CW);
  int left = CW->x1 + o.dx, top = CW->y1 + o.dy;
  TTScolor(CW->wattr);
  TTScroll(left + x1, top + y1, left + x2, top + y2, 1, up);
}

void Wgotoxy(int x, int y) {
  if (!CW) return;
  Offsets o = InnerOffsets(CW);
  TTgotoxy(CW->y1 + o.dy + y, CW->x1 + o.dx + x);
}

void WPutc(char32_t ch, int attr) {
  if (!CW) return;
  TTScolor(attr);
  TTPutChr(MakeCell(ch, uint8_t(attr)));
}

void WndGetRel(int col, int row, int* x, int* y) {
  if (!CW) return;
  Offsets o = InnerOffsets(CW);
  if (x) *x = col - (CW->x1 + o.dx);
  if (y) *y = row - (CW->y1 + o.dy);
}

int WndWidth() {
  if (!CW) return 0;
  if (CW->flags & WND_NOFRAME) return CW->x2 - CW->x1;
  return (CW->flags & WND_INSET) ? CW->x2 - CW->x1 - 6 : CW->x2 - CW->x1 - 2;
}

int CheckMousePos(int, int, int, int) { return 0; }

namespace {

// The line editor's state while one call runs.
struct LineField {
  int x, y, length, attr;
  char fill;
  std::string& text;
  int pos;

  void Redraw() { WFillField(x, y, length + 1, fill, attr); }
  // The cursor's column in the field (pos is a byte offset).
  int Column() const { return TextWidth(std::string_view(text).substr(0, size_t(pos))); }
  // Rewrites the text from the cursor; after a deletion also the fill
  // characters in the columns the text gave up.
  void RewriteTail(int gave_up) {
    WWriteStr(x + Column(), y, attr, std::string_view(text).substr(size_t(pos)));
    if (gave_up > 0) WWriteStr(x + TextWidth(text), y, attr, std::string(size_t(gave_up), fill));
  }
  // Where the screen character at `at` ends, its combining marks included.
  int CharEnd(int at) const { return int(NextGlyphStart(text, size_t(at))); }
  // Where the screen character before `at` (> 0) begins.
  int CharStart(int at) const { return int(PrevGlyphStart(text, size_t(at))); }
  bool OnField(const EventRec& e) const {
    if (!CW) return false;
    Offsets o = InnerOffsets(CW);
    int first = CW->x1 + o.dx + x;
    return e.row == CW->y1 + o.dy + y && e.col >= first && e.col < first + length;
  }
};

// The field WGetLine is editing, drawn again after a relayout, in the
// window it was opened in.
struct ActiveField {
  LineField* field = nullptr;
  WindowRec* window = nullptr;
};
ActiveField active_field;

class ActiveFieldScope {
 public:
  ActiveFieldScope(LineField* f) : previous_(active_field) { active_field = {f, CW}; }
  ~ActiveFieldScope() { active_field = previous_; }
  ActiveFieldScope(const ActiveFieldScope&) = delete;
  ActiveFieldScope& operator=(const ActiveFieldScope&) = delete;

 private:
  ActiveField previous_;
};

enum class Step { kGoOn, kEnd };

// The character a key types, or 0 for none: ASCII keys, character keys,
// and codes 80 to FF hex (from macros) as the Latin-1 characters.
char32_t TypedChar(int code) {
  if (IsCharKey(code)) return KeyChar(code);
  if (code < 32 || code == 127 || code > 255) return 0;
  return char32_t(code);
}

Step EditKey(LineField& f, int code, bool& clear_first, const LineCheck* check) {
  int len = int(f.text.size());
  switch (code) {
    case 13:
    case 27:
    case 0x4800:
    case 0x5000:
    // Tab and Shift-Tab hand the focus on (dialogs move it); a tab byte in
    // a one-line field would only corrupt the text.
    case 9:
    case 0x0F00:
      return Step::kEnd;
    case 0x4B00:
      if (f.pos > 0) f.pos = f.CharStart(f.pos);
      return Step::kGoOn;
    case 0x4D00:
      if (f.pos < len) f.pos = f.CharEnd(f.pos);
      return Step::kGoOn;
    case 0x4700:
      f.pos = 0;
      return Step::kGoOn;
    case 0x4F00:
      f.pos = len;
      return Step::kGoOn;
    case 8:
      if (f.pos > 0 && f.pos <= len) {
        const int was = TextWidth(f.text);
        const int from = f.CharStart(f.pos);
        f.text.erase(size_t(from), size_t(f.pos - from));
        f.pos = from;
        f.RewriteTail(was - TextWidth(f.text));
      }
      return Step::kGoOn;
    case 0x5300:
      if (f.pos < len) {
        const int was = TextWidth(f.text);
        f.text.erase(size_t(f.pos), size_t(f.CharEnd(f.pos) - f.pos));
        f.RewriteTail(was - TextWidth(f.text));
      }
      return Step::kGoOn;
    case 0x2D00:
      f.text.clear();
      f.pos = 0;
      f.Redraw();
      return Step::kGoOn;
    default:
      break;
  }
  // Extended keys the editor has no use for, and control codes, change
  // nothing.
  const char32_t ch = TypedChar(code);
  if (ch == 0 || CharWidth(ch) < 0) return Step::kGoOn;
  std::string typed;
  AppendUtf8(typed, ch);
  const int width = TextWidth(f.text);
  if (f.Column() >= f.length || width + CharWidth(ch) > f.length) return Step::kEnd;
  if (check && check->typed) {
    const std::string_view kept = clear_first ? std::string_view() : std::string_view(f.text);
    switch (check->typed(typed, kept)) {
      case LineCheck::kTake: break;
      case LineCheck::kRefuse: return Step::kGoOn;
      case LineCheck::kFull: return Step::kEnd;
    }
  }
  if (clear_first) {
    f.text.clear();
    f.Redraw();
    f.pos = 0;
  }
  f.pos = std::min(f.pos, int(f.text.size()));
  f.text.insert(size_t(f.pos), typed);
  f.RewriteTail(0);
  f.pos += int(typed.size());
  return Step::kGoOn;
}

}  // namespace

int WGetLine(int x, int y, int length, std::string& text, int attr, int* pos, int clear_first,
             int fill, int draw, EventRec* ev, const LineCheck* check) {
  if (TextWidth(text) > length) text.resize(TextFit(text, std::max(length, 0)));
  LineField f{x, y, length, attr, fill ? FillChr : ' ', text, pos ? *pos : 0};
  f.pos = std::clamp(f.pos, 0, int(text.size()));
  bool clear = clear_first != 0;
  if (draw) {
    f.Redraw();
    WPutsn(x, y, length, attr, text);
  }
  // The program keeps the cursor hidden except where the user types.
  int was_shown = TTCurShown();
  TTCurSet(1);
  ActiveFieldScope active(&f);
  EventRec e;
  for (;;) {
    Wgotoxy(x + f.Column(), y);
    MnuGetMsg(&e, 0);
    Step step = Step::kGoOn;
    if (check && check->key) check->key();
    if (e.kind == EVENT_KEY)
      step = EditKey(f, e.code, clear, check);
    else if (!f.OnField(e))
      step = Step::kEnd;
    clear = false;
    if (step == Step::kEnd) break;
  }
  TTCurSet(was_shown);
  if (ev) *ev = e;
  if (pos) *pos = f.pos;
  return e.code;
}

// ---- laying out again ----

namespace {

struct Relayout {
  void (*redraw)(void*);
  void* context;
  size_t windows_below;  // windows open when the scope was registered
  RelayoutScope::Layer layer;
  unsigned drawn_at;  // the layout it last drew itself for
};
std::vector<Relayout> relayouts;
struct Rect {
  int x1, y1, x2, y2;
};

// One axis of a window that is not a pop-up: spanning the old screen (from
// its start to within two cells of its end) it keeps its distance to both
// edges; otherwise it keeps its place, pushed back inside if it would stick
// out.
void PlaceSpan(int& lo, int& hi, int old_size, int size, int start_slack) {
  int length = hi - lo;
  if (lo <= start_slack && hi >= old_size - 3) {
    hi = size - 1 - (old_size - 1 - hi);
    return;
  }
  if (hi > size - 1) {
    hi = size - 1;
    lo = std::max(0, hi - length);
  }
}

Rect NewRect(const WindowRec& w, int old_cols, int old_rows, int cols, int rows) {
  Rect r{w.x1, w.y1, w.x2, w.y2};
  if (w.popup_width > 0) {
    r.x1 = (w.popup_width / 2 < cols / 2) ? cols / 2 - w.popup_width / 2 - 1 : 0;
    r.y1 = (w.popup_height / 2 < rows / 2) ? rows / 2 - w.popup_height / 2 - 1 : 0;
    r.x2 = std::min(r.x1 + w.popup_width, cols - 1);
    r.y2 = std::min(r.y1 + w.popup_height, rows - 1);
    return r;
  }
  PlaceSpan(r.x1, r.x2, old_cols, cols, 0);
  PlaceSpan(r.y1, r.y2, old_rows, rows, 1);
  return r;
}

using Image = std::vector<std::vector<Cell>>;

Image ReadRect(int x1, int y1, int x2, int y2) {
  Image img;
  int width = std::max(0, x2 - x1 + 1);
  for (int row = y1; row <= y2; ++row) {
    std::vector<Cell> cells(static_cast<size_t>(width));
    TTReadStr(cells.data(), width, row, x1);
    img.push_back(std::move(cells));
  }
  return img;
}

// What each open window showed in its own rectangle, found by taking the
// windows above it off a copy of the screen, top first, as closing them
// would.
std::vector<Image> WindowImages() {
  std::vector<Image> images(open_windows.size());
  std::vector<std::vector<Cell>> screen(size_t(term.rows), std::vector<Cell>(size_t(term.cols)));
  for (int row = 0; row < term.rows; ++row) TTReadStr(screen[size_t(row)].data(), term.cols, row, 0);
  auto at = [&](int row, int col) -> Cell* {
    if (row < 0 || row >= term.rows || col < 0 || col >= term.cols) return nullptr;
    return &screen[size_t(row)][size_t(col)];
  };
  for (size_t i = open_windows.size(); i-- > 0;) {
    const WindowRec& w = *open_windows[i];
    Image& img = images[i];
    for (int row = w.y1; row <= w.y2; ++row) {
      img.emplace_back();
      for (int col = w.x1; col <= w.x2; ++col) {
        Cell* c = at(row, col);
        img.back().push_back(c ? *c : MakeCell(' ', uint8_t(w.wattr)));
      }
    }
    for (size_t r = 0; r < w.saved.size(); ++r)
      for (size_t c = 0; c < w.saved[r].size(); ++c)
        if (Cell* cell = at(w.y1 + int(r), w.x1 + int(c))) *cell = w.saved[r][c];
  }
  return images;
}

void ShiftHotGroups(int wid, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (HotGroup* g : HotSpot) {
    if (g->wid != wid) continue;
    for (HotItem& h : g->items) {
      h.x1 += dx, h.x2 += dx;
      h.y1 += dy, h.y2 += dy;
    }
  }
}

// Where an old row or column shows in a span that changed from `old_size`
// to `size`: the first half stays at the start and the second half at the
// end (a status line stays on the last row, a field at the right edge stays
// there); -1 for the gap between them.
int OldIndex(int index, int old_size, int size) {
  int split = (old_size + 1) / 2;
  int from_end = size - 1 - index;
  if (from_end < old_size - split) return old_size - 1 - from_end;
  if (index < split) return index;
  return -1;
}

// The most common cell of an old row: what fills its gap (a divider stays
// a divider, a bar keeps its colour).
Cell CommonCell(const std::vector<Cell>& row, int from, int to) {
  std::vector<std::pair<Cell, int>> counts;
  for (int i = from; i < to; ++i) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == row[size_t(i)]; });
    if (it == counts.end())
      counts.push_back({row[size_t(i)], 1});
    else
      ++it->second;
  }
  auto best = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return best->first;
}

// The inside of a window's old content laid out at a new size: rows and
// columns each keep to the start or the end as OldIndex says.
std::vector<std::vector<Cell>> StretchContent(const Image& img, int bx, int by, int rows, int cols, int attr) {
  std::vector<std::vector<Cell>> result(size_t(std::max(rows, 0)),
                                        std::vector<Cell>(size_t(std::max(cols, 0)), MakeCell(' ', uint8_t(attr))));
  int old_rows = int(img.size()) - 2 * by;
  int old_cols = img.empty() ? 0 : int(img[0].size()) - 2 * bx;
  if (old_rows <= 0 || old_cols <= 0) return result;
  for (int row = 0; row < rows; ++row) {
    int old_row = OldIndex(row, old_rows, rows);
    if (old_row < 0) continue;
    const std::vector<Cell>& from = img[size_t(old_row + by)];
    Cell fill = CommonCell(from, bx, bx + old_cols);
    for (int col = 0; col < cols; ++col) {
      int old_col = OldIndex(col, old_cols, cols);
      result[size_t(row)][size_t(col)] = old_col < 0 ? fill : from[size_t(old_col + bx)];
    }
  }
  return result;
}

// Shows a window's old content at its new place and size; the frame is
// drawn anew around it.
void PasteContent(const WindowRec& w, const Image& img) {
  bool framed = !(w.flags & WND_NOFRAME);
  int bx = framed ? ((w.flags & WND_INSET) ? 3 : 1) : 0;
  int by = framed ? ((w.flags & WND_INSET) ? 2 : 1) : 0;
  bool same_size = !img.empty() && int(img.size()) == w.y2 - w.y1 + 1 && int(img[0].size()) == w.x2 - w.x1 + 1;
  if (same_size) bx = by = 0;
  int rows = w.y2 - w.y1 + 1 - 2 * by, cols = w.x2 - w.x1 + 1 - 2 * bx;
  std::vector<std::vector<Cell>> content = StretchContent(img, bx, by, rows, cols, w.wattr);
  for (int row = 0; row < rows; ++row)
    TTWriteStr(content[size_t(row)].data(), cols, w.y1 + by + row, w.x1 + bx);
  if (same_size || !framed) return;
  WDrwBox(w.x1, w.y1, w.x2, w.y2, FrameOf(&w), w.battr, w.flags & WND_INSET);
}

// Puts one window at its new place over what is below it now: saves those
// cells, darkens the shadow, and shows its old content there.
void PlaceWindow(WindowRec& w, const Rect& r, const Image& img) {
  ShiftHotGroups(w.id, r.x1 - w.x1, r.y1 - w.y1);
  bool resized = r.x2 - r.x1 != w.x2 - w.x1 || r.y2 - r.y1 != w.y2 - w.y1;
  w.x1 = r.x1, w.y1 = r.y1, w.x2 = r.x2, w.y2 = r.y2;
  bool shadow = w.flags & WND_SHADOW;
  int save_bottom = w.y2 + (shadow ? 1 : 0);
  w.saved.clear();
  if (!(w.flags & WND_NOSAVE)) {
    w.saved = ReadRect(w.x1, w.y1, w.x2 + (shadow ? 2 : 0), save_bottom);
    if (shadow) DrawShadow(&w, save_bottom);
  }
  PasteContent(w, img);
  if (resized && w.title) {
    WindowRec* keep = CW;
    CW = &w;
    std::string title = *w.title;
    w.title.reset();
    WTitle(title, w.battr);
    CW = keep;
  }
}

// The newest scope registered over exactly `windows` windows, or null.
Relayout* ScopeOver(size_t windows) {
  Relayout* found = nullptr;
  for (Relayout& r : relayouts)
    if (r.windows_below == windows) found = &r;
  return found;
}

// Runs the newest scope over `windows` windows; one drawn over the scope
// before it has that one draw first.
void RunScope(size_t windows) {
  std::vector<Relayout*> chain;
  for (size_t i = relayouts.size(); i-- > 0;) {
    Relayout& r = relayouts[i];
    if (r.windows_below != windows) continue;
    chain.push_back(&r);
    if (r.layer != RelayoutScope::kOver) break;
  }
  for (size_t i = chain.size(); i-- > 0;) {
    CW = windows > 0 ? open_windows[windows - 1].get() : nullptr;
    chain[i]->drawn_at = layout_count;
    chain[i]->redraw(chain[i]->context);
  }
}

bool IsOpen(const WindowRec* w) {
  return std::any_of(open_windows.begin(), open_windows.end(),
                     [w](const std::unique_ptr<WindowRec>& p) { return p.get() == w; });
}

// The field being edited, over whatever the screens drew, with the cursor
// in it.
void RedrawActiveField() {
  if (!active_field.field || !IsOpen(active_field.window)) return;
  CW = active_field.window;
  LineField& f = *active_field.field;
  f.Redraw();
  WPutsn(f.x, f.y, f.length, f.attr, f.text);
  Wgotoxy(f.x + f.Column(), f.y);
}

// Places every window for a screen of cols x rows and has the screens draw
// themselves again. `resized`: the terminal changed size, its copies start
// blank and everything is sent again; otherwise only what changes is.
void LayOut(int cols, int rows, bool resized) {
  const int old_cols = term.cols, old_rows = term.rows;
  std::vector<Image> images = WindowImages();
  std::vector<Rect> rects;
  for (const auto& w : open_windows) rects.push_back(NewRect(*w, old_cols, old_rows, cols, rows));
  WindowRec* current = CW;
  // The cursor keeps its place in the current window.
  int cursor_row = 0, cursor_col = 0;
  TTgetxy(&cursor_row, &cursor_col);
  for (size_t i = 0; i < open_windows.size(); ++i) {
    if (open_windows[i].get() != current) continue;
    cursor_row += rects[i].y1 - current->y1;
    cursor_col += rects[i].x1 - current->x1;
  }
  ++layout_count;
  layout_owed = false;
  maxx = cols;
  maxy = rows;
  if (resized) {
    TTResize(cols, rows);
  } else {
    const int colour = color;
    TTScolor(0x07);
    TTClear(0, 0, cols - 1, rows - 1);
    TTScolor(colour);
  }
  TTgotoxy(cursor_row, cursor_col);
  for (size_t i = 0; i < open_windows.size(); ++i) {
    RunScope(i);
    PlaceWindow(*open_windows[i], rects[i], images[i]);
  }
  RunScope(open_windows.size());
  RedrawActiveField();
  CW = current;
}

}  // namespace

RelayoutScope::RelayoutScope(void (*redraw)(void*), void* context, Layer layer) {
  relayouts.push_back({redraw, context, open_windows.size(), layer, layout_count});
}

// The screens that own their windows again draw themselves at the next
// input wait when they missed a layout meanwhile.
RelayoutScope::~RelayoutScope() {
  if (relayouts.empty()) return;
  relayouts.pop_back();
  for (size_t windows = 0; windows <= open_windows.size(); ++windows)
    if (const Relayout* r = ScopeOver(windows); r && r->drawn_at != layout_count) layout_owed = true;
}

void WRelayout(int cols, int rows) { LayOut(cols, rows, true); }

void WRelayoutIfOwed() {
  if (layout_owed && !scrnbuf.empty()) LayOut(term.cols, term.rows, false);
  layout_owed = false;
}

}  // namespace tumek
