// Input: keys from the terminal, the event queue, keyboard macros and the
// hot spots that turn mouse positions into commands.
#pragma once

#include <cstdint>
#include <vector>

namespace tumek {

enum EventKind : int32_t {
  EVENT_MOUSE = 1,
  EVENT_KEY = 2,
  EVENT_COMMAND = 32,
};

struct EventRec {
  int32_t col = 0;
  int32_t row = 0;
  int32_t kind = 0;
  int32_t code = 0;
  int32_t item = 0;
};

struct HotItem {
  int id = 0;  // reported when hit; never 0
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive screen rectangle
  int spare = 0;
};

struct HotGroup {
  int wid = 0;    // window the group belongs to
  int count = 0;  // items in use
  std::vector<HotItem> items;
};

constexpr int kEventSlots = 100;
constexpr int kMaxHotGroups = 40;

extern EventRec EVent[kEventSlots];
extern int ebufin, ebufout;
extern int waiting;
extern int autostart;
extern std::vector<HotGroup*> HotSpot;
extern int NumHots;
using KeyProc = int (*)(int);
extern KeyProc KeyPreProc;

int TTGetKey();
int mykbhit();
int FullBuffer();
int TTSendMsg(int code, int col, int row, int kind);
int collect_events();
int TTGetMsg(EventRec* ev);

// What the input wait runs when SIGTERM or SIGHUP was noted, or the
// terminal went away: the program's orderly end (save, restore, close).
// After it the program ends by that signal. Without one it just ends.
void SetLeaveHandler(void (*handler)(int sig));
// The signal the program is leaving on, while the leave handler runs; 0
// otherwise. Nothing may wait for a key then.
int TTLeavingSignal();
int TTPeekQue();
int TTClearQue();
int TTGetChr();
int KeyHit();
int cursor(int on);
int GetKey();
int ConvertKey(int key);
void RegisterKeyProc(KeyProc proc);
int MnuGetMsg(EventRec* ev, int wid);
void PushHotGroup(HotGroup* group);
void PopHotGroup();
int LocateHotItem(int col, int row, int wid);

// Forgets all pending input: queue, read-ahead, undecoded bytes, the macro
// being played and the start-up macro mark (tests; a fresh start).
void ResetInput();

}  // namespace tumek
