// Input: decoded keys from the terminal seam, the circular event queue,
// keyboard macros and the hot-spot stack. Waiting for input sleeps in poll.
#include "screen/events.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "config/settings.h"
#include "screen/ansi.h"
#include "screen/keydecode.h"
#include "screen/term_io.h"
#include "screen/win.h"

namespace tumek {

EventRec EVent[kEventSlots];
int ebufin = 0, ebufout = 0;
int waiting = -1;
int autostart = 0;
std::vector<HotGroup*> HotSpot;
int NumHots = 0;
KeyProc KeyPreProc = nullptr;

namespace {

KeyDecoder decoder;
std::deque<int> decoded;  // keys decoded but not yet taken
EventRec last_event;      // the event MnuGetMsg handed out last

// The macro being played: its slot in `macros` and the next position.
int macro_slot = -1;
size_t macro_pos = 0;

void (*leave_handler)(int) = nullptr;
int leaving_signal = 0;

// Runs the orderly end once, then ends by the signal: a second signal, or a
// wait for input inside the end itself, ends at once.
[[noreturn]] void Leave(int sig) {
  if (leaving_signal == 0 && leave_handler != nullptr) {
    leaving_signal = sig;
    leave_handler(sig);
  }
  TTRestoreNow();
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

void LeaveIfSignalled() {
  if (int sig = TTPendingSignal()) Leave(sig);
}

// The terminal is gone: end as a hang-up would, after the orderly end.
[[noreturn]] void InputEnded() {
  TTNoteSignal(SIGHUP);
  Leave(SIGHUP);
}

// A second press of the left button on the same cell soon after the first
// is a double click. Timed when the bytes are read, so that a busy program
// still sees the click the user made.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);
struct LastPress {
  int col = -1, row = -1;
  std::chrono::steady_clock::time_point when;
} last_press;

int MarkDoubleClick(int key, std::chrono::steady_clock::time_point now) {
  if (!IsMouseKey(key) || MouseKeyCode(key) != kMousePress) return key;
  int col = MouseKeyCol(key), row = MouseKeyRow(key);
  if (col == last_press.col && row == last_press.row && now - last_press.when < kDoubleClickTime) {
    last_press = LastPress();
    return MouseKey(kMouseDouble, col, row);
  }
  last_press = {col, row, now};
  return key;
}

// Reads what the terminal has sent and decodes it. A lone Escape (or the
// start of a sequence) is held for the escape wait before it is decided.
void DecodeAvailable() {
  // Every wait for a key comes here, so a noted SIGTERM or SIGHUP is acted on.
  LeaveIfSignalled();
  std::vector<int> keys;
  uint8_t buf[64];
  decoder.SetUtf8(TTUtf8());
  decoder.SetHighBytes(TTHighBytes());
  for (;;) {
    int n = GetTermIO().Read(buf, int(sizeof buf));
    if (n < 0) InputEnded();
    for (int i = 0; i < n; ++i) decoder.Add(buf[i], keys);
    if (!keys.empty()) break;
    if (n > 0) continue;
    if (!decoder.Pending()) break;
    if (!GetTermIO().Wait(kEscapeWaitMs)) {
      decoder.Timeout(keys);
      break;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  for (int k : keys) decoded.push_back(MarkDoubleClick(k, now));
}

bool MacroPlaying() { return macro_slot >= 0; }

void StartMacro(int slot) {
  macro_slot = slot;
  macro_pos = 0;
}

// The next code of the macro being played; 0 ends it.
int NextMacroCode() {
  const auto& m = macros[size_t(macro_slot)];
  if (!m || macro_pos >= m->size() || (*m)[macro_pos] == 0) {
    macro_slot = -1;
    return 0;
  }
  return (*m)[macro_pos++];
}

void StartAutoMacroIfDue() {
  if (macros[0] && !autostart) {
    autostart = 1;
    StartMacro(0);
  }
}

// The macro slot of a function key: F1-F10 are 1-10; Shift-, Ctrl- and
// Alt-F1 to F10 are 11-40. 0 for other keys.
int MacroSlotOf(int key) {
  int scan = key >> 8;
  if (scan >= 59 && scan <= 68) return scan - 58;
  if (scan >= 84 && scan <= 113) return scan - 73;
  return 0;
}

bool QueueEmpty() { return ebufin == ebufout; }

constexpr char kTooSmall[] = "Please make the window at least 80 x 24.";

// After SIGWINCH: the terminal's size is asked again and every screen laid
// out for it; a window too small shows only a notice until it grows.
void FollowTerminalSize() {
  if (!TTTakeResizeNote()) return;
  int cols = 0, rows = 0;
  if (!TTQuerySize(&cols, &rows)) return;
  if (!TTSizeFits(cols, rows)) {
    TTHoldOutput(kTooSmall);
    return;
  }
  if (cols == term.cols && rows == term.rows) {
    TTRepaint();
    return;
  }
  WRelayout(cols, rows);
}

// While the notice shows, typed keys are dropped (nothing they would act on
// is visible); a hang-up or a polite end is still followed.
void WaitForRoom() {
  while (TTOutputHeld()) {
    LeaveIfSignalled();
    uint8_t buf[64];
    int n = GetTermIO().Read(buf, int(sizeof buf));
    if (n < 0) InputEnded();
    if (n == 0) GetTermIO().Wait(-1);
    FollowTerminalSize();
  }
}

}  // namespace

int TTGetKey() {
  if (waiting != -1) {
    int k = waiting;
    waiting = -1;
    return k;
  }
  if (decoded.empty()) DecodeAvailable();
  if (decoded.empty()) return -1;
  int k = decoded.front();
  decoded.pop_front();
  return k;
}

int mykbhit() {
  TTFlush();
  if (FullBuffer()) return 0;
  if (waiting != -1) return 1;
  waiting = TTGetKey();
  return waiting != -1;
}

int FullBuffer() { return (ebufin + 1) % kEventSlots == ebufout; }

int TTSendMsg(int code, int col, int row, int kind) {
  if (FullBuffer()) return 0;
  EventRec& e = EVent[ebufin];
  e.col = col;
  e.row = row;
  e.kind = kind;
  e.code = code;
  e.item = 0;
  ebufin = (ebufin + 1) % kEventSlots;
  return 1;
}

int collect_events() {
  if (!mykbhit()) return 0;
  int k = TTGetKey();
  if (IsMouseKey(k))
    TTSendMsg(MouseKeyCode(k), MouseKeyCol(k), MouseKeyRow(k), EVENT_MOUSE);
  else
    TTSendMsg(k, 0, 0, EVENT_KEY);
  return 0;
}

void SetLeaveHandler(void (*handler)(int sig)) { leave_handler = handler; }
int TTLeavingSignal() { return leaving_signal; }

int TTGetMsg(EventRec* ev) {
  while (QueueEmpty()) {
    TTRepaintIfDue();
    // Before the size is looked at: a resize noted while an owed layout
    // draws is then followed at once, not after the next key.
    WRelayoutIfOwed();
    FollowTerminalSize();
    WaitForRoom();
    collect_events();
    if (QueueEmpty()) GetTermIO().Wait(-1);
  }
  *ev = EVent[ebufout];
  ev->item = 0;
  ebufout = (ebufout + 1) % kEventSlots;
  return ev->code;
}

int TTPeekQue() {
  collect_events();
  return !QueueEmpty();
}

int TTClearQue() {
  ebufin = ebufout;
  return 1;
}

// Keys only: a mouse event means nothing to a caller that waits for a key.
int TTGetChr() {
  EventRec e;
  do TTGetMsg(&e);
  while (e.kind == EVENT_MOUSE);
  return e.code;
}

int KeyHit() { return MacroPlaying() ? 0 : TTPeekQue(); }

int cursor(int on) { return TTCurSet(on); }

int ConvertKey(int key) {
  if (key == 0) {
    StartAutoMacroIfDue();
    return MacroPlaying() ? NextMacroCode() : 0;
  }
  int slot = MacroSlotOf(key);
  if (slot && macros[size_t(slot)] && !macros[size_t(slot)]->empty() &&
      (*macros[size_t(slot)])[0] != 0) {
    StartMacro(slot);
    return NextMacroCode();
  }
  return key;
}

int GetKey() {
  StartAutoMacroIfDue();
  if (MacroPlaying()) {
    if (int code = NextMacroCode()) return code;
  }
  return ConvertKey(TTGetChr());
}

void RegisterKeyProc(KeyProc proc) { KeyPreProc = proc; }

int MnuGetMsg(EventRec* ev, int wid) {
  bool from_macro = false;
  if (KeyPreProc) {
    if (int k = KeyPreProc(0)) {
      last_event.kind = EVENT_KEY;
      last_event.code = k;
      from_macro = true;
    }
  }
  if (!from_macro) TTGetMsg(&last_event);
  *ev = last_event;
  if (ev->kind == EVENT_MOUSE) {
    if (int id = LocateHotItem(ev->col, ev->row, wid)) {
      ev->kind = EVENT_COMMAND;
      ev->item = id;
    }
  }
  if (ev->kind == EVENT_KEY && !from_macro && KeyPreProc) ev->code = KeyPreProc(ev->code);
  return ev->code;
}

void PushHotGroup(HotGroup* group) {
  if (int(HotSpot.size()) >= kMaxHotGroups) return;
  HotSpot.push_back(group);
  NumHots = int(HotSpot.size());
}

void PopHotGroup() {
  if (!HotSpot.empty()) HotSpot.pop_back();
  NumHots = int(HotSpot.size());
}

int LocateHotItem(int col, int row, int wid) {
  for (const HotGroup* g : HotSpot) {
    if (wid != 0 && g->wid != wid) continue;
    int n = std::min(g->count, int(g->items.size()));
    for (int i = 0; i < n; ++i) {
      const HotItem& h = g->items[size_t(i)];
      if (h.x1 <= col && col <= h.x2 && h.y1 <= row && row <= h.y2) return h.id;
    }
  }
  return 0;
}

void ResetInput() {
  ebufin = ebufout = 0;
  waiting = -1;
  autostart = 0;
  decoder = KeyDecoder();
  decoded.clear();
  macro_slot = -1;
  macro_pos = 0;
  last_event = EventRec();
  last_press = LastPress();
}

}  // namespace tumek
