// The terminal driver's output side: the only code that sends escape
// sequences. It keeps the screen copies in step with what the terminal
// shows, sends a colour only when it changes, never sends a cell byte as a
// control, and makes sure the terminal is put back however the program ends.
#include "screen/ansi.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/cp437.h"
#include "screen/term_io.h"

namespace tumek {

TermInfo term;
std::vector<Cell> scrnbuf;
int vrow = 0, vcol = 0;
int color = 7;

namespace {

constexpr uint8_t kBlankAttr = 0x0B;
// PC colour number (blue = 1, red = 4) to ANSI colour number (red = 1,
// blue = 4).
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

constexpr char kEnterFull[] = "\x1b[?1049h\x1b[0;37;40m\x1b[H\x1b[2J";
// Reset colours, show the cursor, bottom row, leave the alternate screen.
constexpr char kLeaveFull[] = "\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l";
constexpr char kLeaveKeys[] = "\x1b[0m";

std::string out;          // bytes not yet written
bool utf8 = false;
TermMode mode = TermMode::kFullScreen;
bool color_known = false;  // the terminal's colour is `color`
bool cursor_shown = true;
int phys_row = -1, phys_col = -1;  // the terminal's cursor, -1 if not known

// What a signal handler may read: set before the terminal is changed.
volatile sig_atomic_t terminal_changed = 0;
volatile sig_atomic_t full_screen_on = 0;
// Cooked for a child, but still on the alternate screen: leaving it is owed.
volatile sig_atomic_t screen_lent = 0;
bool restore_registered = false;

bool InScreen(int row, int col) { return row >= 0 && row < term.rows && col >= 0 && col < term.cols; }
size_t Index(int row, int col) { return size_t(row) * size_t(term.cols) + size_t(col); }

void Flush() {
  if (out.empty()) return;
  GetTermIO().Write(out);
  out.clear();
}

void SendMove(int row, int col) {
  if (row == phys_row && col == phys_col) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
  phys_row = row;
  phys_col = col;
}

void SendColour(int attr) {
  out += "\x1b[0";
  if (attr & 0x08) out += ";1";
  if (attr & 0x80) out += ";5";
  out += ";3";
  out += kAnsiColour[attr & 7];
  out += ";4";
  out += kAnsiColour[(attr >> 4) & 7];
  out += 'm';
}

void SetColour(int attr) {
  attr &= 0xFF;
  if (color_known && attr == color) return;
  SendColour(attr);
  color = attr;
  color_known = true;
}

// Sends one cell at the terminal's cursor, which then moves right by the
// cell's width; at the right edge the terminal's cursor position is no
// longer certain.
void SendGlyph(const Cell& cell) {
  AppendCellGlyph(out, cell, utf8);
  if (phys_col >= 0) phys_col += cell.wide() ? 2 : 1;
  if (phys_col >= term.cols) phys_row = phys_col = -1;
}

Cell& At(int row, int col) { return scrnbuf[Index(row, col)]; }

void Record(int row, int col, const Cell& cell) {
  if (!InScreen(row, col) || scrnbuf.empty()) return;
  At(row, col) = cell;
}

// Turns the cell at (row, col) into a blank of its colour, in the copy and
// on the terminal.
void BlankCell(int row, int col) {
  Cell blank = MakeCell(' ', At(row, col).attr);
  At(row, col) = blank;
  SendMove(row, col);
  SetColour(blank.attr);
  SendGlyph(blank);
}

// After the cells on one side of the boundary before column `col` changed:
// a wide character's head parted from its tail, or a tail from its head,
// becomes a blank, so that the copy never holds half a character.
void MendBoundary(int row, int col) {
  if (scrnbuf.empty() || row < 0 || row >= term.rows) return;
  if (col <= 0) {
    if (At(row, 0).tail()) BlankCell(row, 0);
  } else if (col >= term.cols) {
    if (At(row, term.cols - 1).wide()) BlankCell(row, term.cols - 1);
  } else if (At(row, col - 1).wide() && !At(row, col).tail()) {
    BlankCell(row, col - 1);
  } else if (!At(row, col - 1).wide() && At(row, col).tail()) {
    BlankCell(row, col);
  }
}

// Records and sends one cell (a wide one with its tail).
void PutCell(int row, int col, Cell cell) {
  if (!InScreen(row, col)) return;
  if (cell.tail() || (cell.wide() && col + 1 >= term.cols)) cell = MakeCell(' ', cell.attr);
  SendMove(row, col);
  SetColour(cell.attr);
  SendGlyph(cell);
  if (scrnbuf.empty()) return;
  At(row, col) = cell;
  if (cell.wide()) At(row, col + 1) = TailCell(cell.attr);
  MendBoundary(row, col);
  MendBoundary(row, col + (cell.wide() ? 2 : 1));
}

// Sends the cells of columns left..right of a row as the copy holds them.
void SendRow(int row, int left, int right) {
  for (int col = std::max(left, 0); col <= right && col < term.cols; ++col) {
    const Cell& cell = At(row, col);
    if (cell.tail() && col > left) continue;  // shown with its head
    SendMove(row, col);
    SetColour(cell.attr);
    SendGlyph(cell.tail() ? MakeCell(' ', cell.attr) : cell);
  }
}

void OnFatalSignal(int sig) {
  TTRestoreNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() { TTRestoreNow(); }

constexpr char kReenterFull[] = "\x1b[?1049h";
volatile sig_atomic_t repaint_due = 0;

// Ctrl-Z: give the terminal back while stopped, take it again on the way
// back; the redraw waits for the main flow (TTRepaintIfDue).
void OnStop(int) {
  int saved_errno = errno;
  bool had_terminal = terminal_changed;
  bool had_lent_screen = screen_lent;
  TTRestoreNow();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (had_terminal) {
    GetTermIO().EnterRaw();
    if (full_screen_on) {
      GetTermIO().Write(kReenterFull);
      repaint_due = 1;
    }
    terminal_changed = 1;
  } else if (had_lent_screen) {
    // The child goes on in the screen it was given; the caller takes the
    // terminal back when it ends.
    GetTermIO().Write(kReenterFull);
    screen_lent = 1;
  }
  errno = saved_errno;
}

volatile sig_atomic_t pending_signal = 0;

void OnLeaveSignal(int sig) { pending_signal = sig; }

void OnResize(int) {
  if (terminal_changed && full_screen_on) repaint_due = 1;
}

// Registered once, before the first change to the terminal, so no way out
// can skip it. Signals the user's shell ignores stay ignored.
void RegisterRestore() {
  if (restore_registered) return;
  restore_registered = true;
  std::atexit(RestoreAtExit);
  // A hang-up or a polite end is only noted: the program then saves the
  // user's place and leaves from its input wait. No SA_RESTART, so that the
  // wait wakes up.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = sig == SIGTERM || sig == SIGHUP ? OnLeaveSignal : OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  // A resized terminal may have lost what it showed: redraw at the next wait.
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;  // poll still wakes up; other calls go on
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, nullptr);
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
  }
}

void ResetCopies() {
  size_t n = size_t(term.cols) * size_t(term.rows);
  scrnbuf.assign(n, MakeCell(' ', kBlankAttr));
}

void TakeTerminal() {
  RegisterRestore();
  full_screen_on = mode == TermMode::kFullScreen;
  terminal_changed = 1;
  GetTermIO().EnterRaw();
  if (mode == TermMode::kFullScreen) {
    out += kEnterFull;
    phys_row = phys_col = 0;
    color = 7;
    color_known = true;
  } else {
    phys_row = phys_col = -1;
    color_known = false;
  }
  Flush();
}

// Also when the screen is lent to a child: the alternate screen is left.
void GiveTerminalBack() {
  Flush();
  if (!terminal_changed && !screen_lent) return;
  TTRestoreNow();
  cursor_shown = true;
  color_known = false;
  phys_row = phys_col = -1;
}

}  // namespace

void TTRestoreNow() {
  if (screen_lent) {
    screen_lent = 0;
    GetTermIO().Write(kLeaveFull);  // already cooked
  }
  if (!terminal_changed) return;
  terminal_changed = 0;
  // Only async-signal-safe calls: write(2) and tcsetattr underneath.
  GetTermIO().Write(full_screen_on ? kLeaveFull : kLeaveKeys);
  GetTermIO().LeaveRaw();
}

int TTPendingSignal() { return pending_signal; }
void TTNoteSignal(int sig) { pending_signal = sig; }

bool TTUtf8() { return utf8; }
void TTSetUtf8(bool on) { utf8 = on; }

int TTopen() { return TTopen(TermMode::kFullScreen); }

int TTopen(TermMode m) {
  vrow = vcol = 0;
  color = 7;
  mode = m;
  return TTkopen();
}

int TTclose() { return TTkclose(); }

int TTkopen() {
  utf8 = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  ResetCopies();
  cursor_shown = true;
  TakeTerminal();
  return 0;
}

int TTkclose() {
  GiveTerminalBack();
  scrnbuf.clear();
  return 0;
}

namespace {

void LendScreen() {
  Flush();
  screen_lent = 1;
  terminal_changed = 0;
  GetTermIO().LeaveRaw();
}

// After a child wrote to the lent screen: neither cursor, colour nor cell
// contents are known, and the cursor is shown or hidden as recorded.
void TakeLentScreenBack() {
  terminal_changed = 1;
  screen_lent = 0;
  GetTermIO().EnterRaw();
  phys_row = phys_col = -1;
  color_known = false;
  out += cursor_shown ? "\x1b[?25h" : "\x1b[?25l";
  Flush();
}

}  // namespace

void TTSuspend(bool keep_screen) {
  if (keep_screen && terminal_changed && full_screen_on) {
    LendScreen();
  } else {
    GiveTerminalBack();
  }
}

void TTResume() {
  if (screen_lent) {
    TakeLentScreenBack();
    return;
  }
  bool shown = cursor_shown;
  TakeTerminal();
  if (!shown) TTCurSet(0);
  TTRepaint();
}

void TTRepaintIfDue() {
  if (!repaint_due) return;
  repaint_due = 0;
  phys_row = phys_col = -1;
  color_known = false;
  bool shown = cursor_shown;
  cursor_shown = true;  // the terminal shows it again after the stop
  if (!shown) TTCurSet(0);
  TTRepaint();
}

void TTRepaint() {
  if (scrnbuf.empty()) return;
  int keep = color;
  for (int row = 0; row < term.rows; ++row) SendRow(row, 0, term.cols - 1);
  SetColour(keep);
  TTgotoxy(vrow, vcol);
}

int TTgotoxy(int row, int col) {
  vrow = row;
  vcol = col;
  // Terminals stop the cursor at their edges; saying so keeps the
  // sequence well formed.
  SendMove(std::clamp(row, 0, term.rows - 1), std::clamp(col, 0, term.cols - 1));
  Flush();
  return 1;
}

int TTgetxy(int* row, int* col) {
  if (row) *row = vrow;
  if (col) *col = vcol;
  return 1;
}

int TTScolor(int attr) {
  SetColour(attr);
  Flush();
  return 1;
}

// Cells off the screen are neither recorded nor sent; the cursor is moved
// to each cell sent unless it is there already.
int TTWriteStr(const Cell* cells, int count, int row, int col) {
  for (int i = 0; i < count; ++i) {
    // A tail right after its head on the screen was written with it.
    if (cells[i].tail() && i > 0 && cells[i - 1].wide() && InScreen(row, col + i - 1)) continue;
    PutCell(row, col + i, cells[i]);
  }
  return TTgotoxy(row, col + count);
}

int TTStrWr(std::string_view text, int row, int col) {
  std::vector<Cell> cells;
  TextCells(text, uint8_t(color), cells);
  int n = int(cells.size());
  for (int i = 0; i < n; ++i) {
    if (cells[size_t(i)].tail()) continue;
    PutCell(row, col + i, cells[size_t(i)]);
  }
  return TTgotoxy(row, col + n);
}

int TTPutChr(Cell cell) {
  PutCell(vrow, vcol, cell);
  Flush();
  return 1;
}

int TTReadStr(Cell* dest, int count, int row, int col) {
  for (int i = 0; i < count; ++i) {
    if (InScreen(row, col + i) && !scrnbuf.empty())
      dest[i] = At(row, col + i);
    else
      dest[i] = MakeCell(' ', 0);
  }
  return 1;
}

namespace {

// Copies one row of a rectangle over another in both copies and sends it
// with its own colours, so that the copies keep telling what is shown.
void MoveRow(int from, int to, int left, int right) {
  if (from < 0 || from >= term.rows || to < 0 || to >= term.rows) return;
  for (int col = std::max(left, 0); col <= right && col < term.cols; ++col) At(to, col) = At(from, col);
  // A wide character the rectangle's edge cuts in two is left as a blank.
  if (left > 0 && At(to, left).tail()) At(to, left) = MakeCell(' ', At(to, left).attr);
  if (right < term.cols - 1 && At(to, right).wide()) At(to, right) = MakeCell(' ', At(to, right).attr);
  SendRow(to, left, right);
  MendBoundary(to, left);
  MendBoundary(to, right + 1);
}

void BlankRow(int row, int left, int right, int attr) {
  if (row < 0 || row >= term.rows) return;
  SendMove(row, std::max(left, 0));
  SetColour(attr);
  const Cell blank = MakeCell(' ', uint8_t(attr));
  for (int col = std::max(left, 0); col <= right && col < term.cols; ++col) {
    Record(row, col, blank);
    SendGlyph(blank);
  }
  MendBoundary(row, left);
  MendBoundary(row, right + 1);
}

}  // namespace

int TTScroll(int left, int top, int right, int bottom, int lines, int up) {
  if (scrnbuf.empty()) return 1;
  int attr = color;
  for (int n = 0; n < lines; ++n) {
    if (up) {
      for (int r = top; r < bottom; ++r) MoveRow(r + 1, r, left, right);
      BlankRow(bottom, left, right, attr);
    } else {
      for (int r = bottom; r > top; --r) MoveRow(r - 1, r, left, right);
      BlankRow(top, left, right, attr);
    }
  }
  SetColour(attr);
  Flush();
  return 1;
}

int TTClear(int left, int top, int right, int bottom) {
  for (int row = top; row <= bottom; ++row) BlankRow(row, left, right, color);
  return TTgotoxy(top, left);
}

int TTEeol() {
  out += "\x1b[2K";
  for (int col = 0; col < term.cols; ++col) Record(vrow, col, MakeCell(' ', uint8_t(color)));
  Flush();
  return 1;
}

int TTBeep() { return 1; }
int TTChngRez() { return 1; }

int TTCurSet(int on) {
  if (cursor_shown == (on != 0)) return 0;
  cursor_shown = on != 0;
  out += on ? "\x1b[?25h" : "\x1b[?25l";
  Flush();
  return 0;
}

int TTCurShown() { return cursor_shown ? 1 : 0; }

int TTdelay(int) { return 0; }
int dv_running() { return 0; }
void MouseInit() {}
void MouseON() {}
void MouseOFF() {}
int GetMouInfo(int*, int*) { return 0; }

}  // namespace tumek
