// The terminal driver's output side and its life cycle: the screen copies,
// cursor and colour, the raw keyboard mode, the alternate screen, and putting
// the terminal back on every way out. All coordinates are screen coordinates
// (row 0 at the top, column 0 at the left).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cells.h"

namespace tumek {

struct TermInfo {
  int16_t cols = 80;
  int16_t rows = 24;
  int16_t flags = 0;
};
extern TermInfo term;

// The least window the program works in.
constexpr int kMinCols = 80;
constexpr int kMinRows = 24;

// The screen copy: what the program has drawn, the cell at each position,
// index row * cols + column. A wide character's head is always followed by
// its tail in the same row. Empty while the terminal is closed. The
// terminal is brought in step with it by TTFlush.
extern std::vector<Cell> scrnbuf;
extern int vrow, vcol;  // cursor position last set by TTgotoxy
extern int color;       // attribute last sent to the terminal

enum class TermMode {
  kFullScreen,  // alternate screen, cleared; the reader and its windows
  kKeysOnly,    // raw keyboard only; output stays in the normal screen
};

int TTopen();
int TTopen(TermMode mode);
int TTclose();
int TTkopen();
int TTkclose();
int TTgotoxy(int row, int col);
int TTgetxy(int* row, int* col);
int TTScolor(int attr);
// Writes `count` cells from (row, col) on; a tail right after its wide
// character goes with it, any other tail is written as a blank. A wide
// character that does not fit before the right edge is written as a blank.
// Writing over half of a wide character blanks its other half.
int TTWriteStr(const Cell* cells, int count, int row, int col);
// Writes UTF-8 text in the current colour (see cells.h for the layout); the
// cursor ends after its last column.
int TTStrWr(std::string_view text, int row, int col);
int TTPutChr(Cell cell);
int TTReadStr(Cell* dest, int count, int row, int col);
int TTScroll(int left, int top, int right, int bottom, int lines, int up);
int TTClear(int left, int top, int right, int bottom);
int TTEeol();
int TTBeep();
int TTChngRez();
int TTCurSet(int on);
int TTdelay(int ms);
// Sends what was drawn since the last update, in one write: the cells that
// differ from what the terminal shows, then the cursor. The input functions
// call it before they read; TTdelay and the terminal hand-overs call it too.
void TTFlush();

// The terminal's size from the seam; false when it cannot tell.
bool TTQuerySize(int* cols, int* rows);
// True when a window of that size holds the program's screens.
bool TTSizeFits(int cols, int rows);
// True once after SIGWINCH (or after a stop, or an open in a window too
// small): the size is to be asked again. TTNoteResize sets it.
bool TTTakeResizeNote();
void TTNoteResize();
// New, blank copies of the given size; the next update clears the terminal
// and sends the whole screen.
void TTResize(int cols, int rows);
// The window is too small: the terminal shows only `notice` on its top row
// (cut to the width) and updates are dropped until TTResize.
void TTHoldOutput(std::string_view notice);
bool TTOutputHeld();
int dv_running();
void MouseInit();
void MouseON();
void MouseOFF();
// True between MouseON and MouseOFF; the terminal reports the mouse then
// whenever the program has it (not while it is lent or suspended).
bool MouseIsOn();
int GetMouInfo(int* col, int* row);

// Around a child program (shell escape, external editor): TTSuspend gives
// the terminal back as the user's shell had it; TTResume takes it again and
// redraws the screen from the copies.
// With `keep_screen` (full-screen mode only) the terminal goes back to its
// saved cooked mode but stays on the alternate screen, cursor and colour as
// they are, so that what the child prints shows where the program drew
// last and stays there after TTResume, which then redraws nothing. The
// copies no longer tell what the terminal shows: the caller rewrites every
// cell it needs (closing a window over the whole screen does).
void TTSuspend(bool keep_screen = false);
void TTResume();
// Redraws every cell from the screen copies.
void TTRepaint();
// After the program was stopped (Ctrl-Z) and continued, or the terminal
// was resized: redraws the screen the terminal lost. Called by the input
// wait.
void TTRepaintIfDue();
// 1 while the cursor is shown.
int TTCurShown();
// Puts the terminal back at once (colours, cursor, mode, normal screen);
// safe to call more than once and from a signal handler. Registered at exit
// and for SIGINT and SIGQUIT by the first TTkopen, which also gives the
// terminal back while the program is stopped (SIGTSTP).
void TTRestoreNow();
// SIGTERM and SIGHUP only note themselves (from the first TTkopen on); the
// input wait then leaves the program in order (events.h). The noted
// signal, or 0.
int TTPendingSignal();
// Notes `sig` as if it had arrived (the terminal went away: SIGHUP).
void TTNoteSignal(int sig);
// True when the terminal is sent UTF-8; otherwise it gets the nearest
// characters of its own set (TTCodeset), or "?".
bool TTUtf8();
// The terminal's set when it is not UTF-8; empty: ASCII only.
const std::string& TTCodeset();
// What the bytes from 80 hex on that a terminal of that set sends stand
// for (CP437 where the set is not known).
const std::array<char32_t, 128>& TTHighBytes();
// For tests: choose the glyph mode without the environment (not UTF-8:
// ASCII only); or a set for a terminal that is not UTF-8.
void TTSetUtf8(bool utf8);
void TTSetCodeset(std::string_view codeset);

}  // namespace tumek
