/*
 * Checks input from terminal bytes to the keys, mouse events and commands a caller reads. Most
 * tests put raw bytes in with Type and read them back through TTGetMsg, TTGetChr, GetKey or
 * MnuGetMsg, so decoding and the event queue are tested together; others fill the queue with
 * TTSendMsg or call ConvertKey directly.
 */
#include "screen/events.h"

#include <gtest/gtest.h>

#include "screen/keydecode.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

using testing::ScreenTest;

class Input : public ScreenTest {
 protected:
  std::vector<int> Drain() {
    // Bytes may have left io.input and be waiting as queued events, so both must be empty before
    // the loop ends.
    std::vector<int> keys;
    while (!io.input.empty() || TTPeekQue()) keys.push_back(TTGetChr());
    return keys;
  }
};

TEST_F(Input, KeysBecomeEventsInOrder) {
  Type("a\r");
  Type("b\n");
  Type("\x1b[A");
  EXPECT_EQ(Drain(), (std::vector<int>{97, 13, 98, 13, 0x4800}));
}

// SGR reports become mouse events at their cell; a second press on the same
// cell at once is a double click; a key-only reader skips them.
TEST_F(Input, MouseReportsBecomeMouseEvents) {
  io.chunk = 3;  // split across reads
  // SGR positions count from 1 and events from 0, so 12;5 is column 11, row 4. The final M is a
  // press, m a release.
  Type("\x1b[<0;12;5M\x1b[<0;12;5m\x1b[<0;12;5M\x1b[<2;1;1Mk");
  struct {
    int kind, code, col, row;
  } want[] = {{EVENT_MOUSE, kMousePress, 11, 4},
              {EVENT_MOUSE, kMouseClick, 11, 4},
              {EVENT_MOUSE, kMouseDouble, 11, 4},
              {EVENT_MOUSE, kMouseRight, 0, 0},
              {EVENT_KEY, 'k', 0, 0}};
  for (auto& w : want) {
    EventRec e;
    TTGetMsg(&e);
    EXPECT_EQ(e.kind, w.kind);
    EXPECT_EQ(e.code, w.code);
    EXPECT_EQ(e.col, w.col);
    EXPECT_EQ(e.row, w.row);
  }
  Type("\x1b[<0;3;3M\x1b[<0;3;3mz");
  EXPECT_EQ(TTGetChr(), 'z');
}

TEST_F(Input, LoneEscapeIsDeliveredAfterTheWait) {
  Type("\x1b");
  EventRec e;
  EXPECT_EQ(TTGetMsg(&e), 27);
  EXPECT_EQ(e.kind, EVENT_KEY);
  EXPECT_EQ(io.waits, 1) << "one short wait for a following byte";
}

TEST_F(Input, SequenceSplitAcrossReadsIsOneKey) {
  io.chunk = 1;
  // Parameter 5 minus one is 4, the Ctrl bit, so F5 gives 0x6200. The final "~" completes the key,
  // hence no escape wait.
  Type("\x1b[15;5~x");
  EXPECT_EQ(Drain(), (std::vector<int>{0x6200, 'x'}));
  EXPECT_EQ(io.waits, 0);
}

TEST_F(Input, QueueHoldsNinetyNineEvents) {
  for (int i = 0; i < 99; ++i) EXPECT_EQ(TTSendMsg('a', 0, 0, EVENT_KEY), 1);
  EXPECT_TRUE(FullBuffer());
  EXPECT_EQ(TTSendMsg('b', 0, 0, EVENT_KEY), 0);
  // A key typed meanwhile is kept back, not lost, until there is room.
  Type("z");
  EXPECT_EQ(mykbhit(), 0);
  EventRec e;
  TTGetMsg(&e);
  // 'c' takes the one slot just freed, so 'z' is still outside the queue when TTClearQue empties
  // it.
  EXPECT_EQ(TTSendMsg('c', 0, 0, EVENT_KEY), 1);
  TTClearQue();
  EXPECT_EQ(TTGetChr(), 'z');
}

TEST_F(Input, FunctionKeyMacroPlaysItsCodes) {
  macros[1] = KeyMacro{'d', 'i', 'r', 0};
  EXPECT_EQ(ConvertKey(0x3B00), 'd');
  // Code 0 stands for no new key: it fetches the macro's next code, or 0 once the macro has ended.
  EXPECT_EQ(ConvertKey(0), 'i');
  EXPECT_EQ(ConvertKey(0), 'r');
  EXPECT_EQ(ConvertKey(0), 0);
  EXPECT_EQ(ConvertKey(0), 0);
  // Slot 11 is Shift-F1, 40 is Alt-F10; an empty macro is not played.
  macros[11] = KeyMacro{'s', 0};
  macros[40] = KeyMacro{0};
  EXPECT_EQ(ConvertKey(0x5400), 's');
  EXPECT_EQ(ConvertKey(0), 0);
  EXPECT_EQ(ConvertKey(0x7100), 0x7100);
  EXPECT_EQ(ConvertKey(0x4800), 0x4800);
}

TEST_F(Input, StartupMacroPlaysOnceThroughMnuGetMsg) {
  macros[0] = KeyMacro{'1', 13, 0};
  RegisterKeyProc(ConvertKey);
  // ESC O P is F1, which plays macros[1] after the start-up macro and 'x'.
  Type("x\x1bOP");
  macros[1] = KeyMacro{'f', 0};
  EventRec e;
  std::vector<int> got;
  for (int i = 0; i < 4; ++i) got.push_back(MnuGetMsg(&e, 0));
  EXPECT_EQ(got, (std::vector<int>{'1', 13, 'x', 'f'}));
  EXPECT_EQ(e.kind, EVENT_KEY);
}

TEST_F(Input, GetKeyPlaysMacrosToo) {
  macros[0] = KeyMacro{'a', 0};
  macros[2] = KeyMacro{'b', 'c', 0};
  Type("\x1bOQ" "q");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(KeyHit(), 0) << "no key hit while a macro plays";
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(Input, HotSpotsFirstPushedGroupWins) {
  HotGroup a{.wid = 21, .count = 1, .items = {{7, 0, 0, 10, 2, 0}}};
  HotGroup b{.wid = 22, .count = 2, .items = {{8, 5, 1, 5, 1, 0}, {9, 0, 0, 79, 23, 0}}};
  PushHotGroup(&a);
  PushHotGroup(&b);
  // Cell (5,1) lies in items 7, 8 and 9; window 0 searches both groups, while 22 limits the search
  // to b.
  EXPECT_EQ(LocateHotItem(5, 1, 0), 7);
  EXPECT_EQ(LocateHotItem(5, 1, 22), 8);
  EXPECT_EQ(LocateHotItem(50, 20, 0), 9);
  EXPECT_EQ(LocateHotItem(50, 20, 21), 0);
  // A mouse event on an item becomes a command for MnuGetMsg's caller.
  TTSendMsg(251, 3, 2, EVENT_MOUSE);
  EventRec e;
  EXPECT_EQ(MnuGetMsg(&e, 0), 251);
  EXPECT_EQ(e.kind, EVENT_COMMAND);
  EXPECT_EQ(e.item, 7);
  // HotSpot holds pointers to these local groups, so they are popped before they go out of scope.
  PopHotGroup();
  PopHotGroup();
  EXPECT_EQ(NumHots, 0);
}

}  // namespace
}  // namespace tumek
