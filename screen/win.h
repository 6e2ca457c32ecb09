// Windows: rectangles of the screen with frame, shadow and title, that save
// the cells beneath them and give them back on closing. All text output
// above the driver goes through here, in coordinates relative to the inside
// of the current window `CW`. Also the one-line text editor WGetLine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/ansi.h"
#include "screen/events.h"

namespace tumek {

// Style bits of WindowRec::flags.
enum WindowStyle : int {
  WND_NOFRAME = 1,
  WND_SINGLE = 2,
  WND_DOUBLE = 4,  // only meaningful to WBox
  WND_SHADOW = 8,
  WND_INSET = 16,
  WND_NOSAVE = 32,
};

struct WindowRec {
  int id = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive, without the shadow
  int wattr = 0;
  int battr = 0;
  int flags = 0;
  std::optional<std::string> title;
  std::vector<std::vector<Cell>> saved;  // one row per row of the saved area
  // Opened by WPopUp with this size: centred again when the screen changes.
  int popup_width = 0, popup_height = 0;
};

// Frame characters: vertical, horizontal, top-left, top-right, bottom-left,
// bottom-right.
extern const char32_t Dbdr[7];
extern const char32_t Sbdr[7];
extern const char FillChr;

extern WindowRec* CW;
extern int wndid;

WindowRec* WndOpen(int x1, int y1, int x2, int y2, int flags, int battr, int wattr);
WindowRec* WPopUp(int width, int height, int flags, int battr, int wattr);
int WClose(WindowRec* w);
void WCurr(WindowRec* w);
WindowRec* Wtop();
void WDrwBox(int x1, int y1, int x2, int y2, std::u32string_view frame, int attr, int inset);
void WBox(int x1, int y1, int x2, int y2, int attr, int style);
void WTitle(std::string_view text, int attr);
int WWriteStr(int x, int y, int attr, std::string_view text);
void WPutsCen(int y, int attr, std::string_view text);
int WPrintf(int x, int y, int attr, const char* format, ...) __attribute__((format(printf, 4, 5)));
void WPutsn(int x, int y, int width, int attr, std::string_view text);
void WFillField(int x, int y, int n, int ch, int attr);
void WClear(int x1, int y1, int x2, int y2, int attr);
void WClearLine(int y, int attr);
void WScroll(int x1, int y1, int x2, int y2, int up);
void Wgotoxy(int x, int y);
void WPutc(char32_t ch, int attr);
void WndGetRel(int col, int row, int* x, int* y);
int WndWidth();
int CheckMousePos(int x1, int y1, int x2, int y2);

// What a field may hold beyond what fits its columns (a header field: the
// characters of a message's set, in the bytes its header keeps).
struct LineCheck {
  enum Verdict { kTake, kRefuse, kFull };
  // Asked before a character (`ch`, UTF-8) is typed into `text`: kRefuse
  // leaves it out (telling the user is the check's part), kFull treats the
  // field as full.
  std::function<Verdict(std::string_view ch, std::string_view text)> typed;
  // Called at every key the field reads, before it is handled.
  std::function<void()> key;
};

// Edits `text` (at most `length` columns) in a field at (x, y) of the
// current window; `pos` is the cursor's byte offset in and out, always at
// the start of a screen character (a character and its combining marks).
// Returns the code of the event that ended editing, which is also copied to
// `ev` if given. `check`, when given, decides about each typed character.
int WGetLine(int x, int y, int length, std::string& text, int attr, int* pos, int clear_first,
             int fill, int draw, EventRec* ev, const LineCheck* check = nullptr);

// Laying the screen out again for a new terminal size (the input wait calls
// WRelayout after SIGWINCH). Every open window is placed again, bottom to
// top: a pop-up is centred, a window that spans the screen's width or height
// keeps its distance to the edges, any other keeps its place, pushed inside
// the screen; each keeps what it showed, its frame drawn anew when its size
// changed. A screen whose content follows maxx and maxy registers a
// RelayoutScope: its function runs right after the windows that were open
// when it registered are placed, with the last of them current, and draws
// that screen again from its own state. Of several scopes registered over
// the same windows only the newest runs (it owns what they show), unless it
// was registered as drawn over the one before it: then that one draws
// first. A screen whose scope was passed over because a newer one owned the
// windows draws itself again at the next input wait after that newer scope
// ends. A one-line field being edited (WGetLine) is drawn again last, with
// the cursor in it.
class RelayoutScope {
 public:
  enum Layer {
    kOwn,   // draws the whole of its windows
    kOver,  // draws over what the scope before it draws (a form on a screen)
  };
  explicit RelayoutScope(void (*redraw)(void*), void* context = nullptr, Layer layer = kOwn);
  ~RelayoutScope();
  RelayoutScope(const RelayoutScope&) = delete;
  RelayoutScope& operator=(const RelayoutScope&) = delete;
};

// Sets maxx and maxy and the driver to the new size and lays out every
// window and registered screen again.
void WRelayout(int cols, int rows);
// The same at the size the screen has, when a screen missed a layout while
// a newer one owned the windows (the input wait calls it); only what changes
// is sent.
void WRelayoutIfOwed();

// Forgets every window without restoring and starts the numbering and the
// first-window rule afresh (tests).
void WCloseAll();

}  // namespace tumek
