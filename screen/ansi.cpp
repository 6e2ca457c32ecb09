// The terminal driver's output side: the only code that sends escape
// sequences. Drawing changes the screen copies only; an update (before each
// read of input) sends, in one write, the written cells that differ from
// what the terminal shows, with the shortest cursor moves and a colour only
// when it changes. It never sends a cell byte as a control, and makes sure
// the terminal is put back however the program ends.
#include "screen/ansi.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "core/charset.h"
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
constexpr char kLeaveKeys[] = "\x1b[0m";
// SGR mouse reporting: clicks and drags (1000, 1002), reported in the
// decimal form that has no limit on the column (1006).
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// Bracketed paste: the terminal marks pasted text, so that the bytes of a
// paste are taken as text, never as keys that command.
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";


std::string out;          // bytes of the update being built
bool utf8 = false;
std::string codeset;  // the terminal's set when not UTF-8; empty: ASCII
std::array<char32_t, 128> high_bytes = [] {
  std::array<char32_t, 128> high{};
  for (int b = 0x80; b <= 0xFF; ++b) high[size_t(b - 0x80)] = Cp437ToUnicode(uint8_t(b));
  return high;
}();
TermMode mode = TermMode::kFullScreen;
bool color_known = false;  // the terminal's colour is `sent_color`
int sent_color = 7;
bool cursor_shown = true;        // as the program wants it
bool cursor_sent_shown = true;   // as the terminal has it
int phys_row = -1, phys_col = -1;  // the terminal's cursor, -1 if not known

// What the terminal shows, cell by cell, where `known` says it is known
// (not after a child wrote to the screen: such a cell is sent the next time
// it is written, whatever it holds); and which cells of the copy were
// written since the last update (only those are compared and sent).
std::vector<Cell> shown;
std::vector<uint8_t> known;
std::vector<uint8_t> dirty;
std::vector<uint8_t> dirty_row;
bool any_dirty = false;
// While the window is too small for the program, nothing is sent.
bool output_held = false;

// What a signal handler may read: set before the terminal is changed.
volatile sig_atomic_t terminal_changed = 0;
volatile sig_atomic_t full_screen_on = 0;
// Cooked for a child, but still on the alternate screen: leaving it is owed.
volatile sig_atomic_t screen_lent = 0;
volatile sig_atomic_t mouse_reporting = 0;  // the terminal reports the mouse
volatile sig_atomic_t paste_marking = 0;    // the terminal marks pastes
bool mouse_wanted = false;
bool restore_registered = false;
// The bytes that leave the full screen, built whenever the size changes so
// that a signal handler only writes them: colours, cursor, bottom row,
// normal screen.
char leave_full[48] = "\x1b[0m\x1b[?25h\x1b[24;1H\x1b[?1049l";

void BuildLeaveFull() {
  std::snprintf(leave_full, sizeof leave_full, "\x1b[0m\x1b[?25h\x1b[%d;1H\x1b[?1049l", int(term.rows));
}

// Writes a whole constant string with write(2) only: safe in a handler.
void WriteNow(const char* s) { GetTermIO().Write(std::string_view(s)); }

bool InScreen(int row, int col) { return row >= 0 && row < term.rows && col >= 0 && col < term.cols; }
size_t Index(int row, int col) { return size_t(row) * size_t(term.cols) + size_t(col); }

void AppendNumber(std::string& s, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  s += buf;
}

// CSI with an optional count and a final byte; a count of 1 is left out.
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(s, n);
  s += final;
  return s;
}

std::string AbsoluteMove(int row, int col) {
  std::string s = "\x1b[";
  if (row != 0 || col != 0) AppendNumber(s, row + 1);
  if (col != 0) {
    s += ';';
    AppendNumber(s, col + 1);
  }
  s += 'H';
  return s;
}

std::string ColumnMove(int from, int to) {
  if (to == from) return {};
  if (to == 0) return "\r";
  std::string rel = to > from ? Csi(to - from, 'C') : Csi(from - to, 'D');
  std::string abs = Csi(to + 1, 'G');
  std::string home = "\r" + Csi(to, 'C');
  std::string best = rel;
  for (const std::string* s : {&abs, &home})
    if (s->size() < best.size()) best = *s;
  return best;
}

// The shortest sequence that takes the cursor from where the terminal has it
// to (row, col): absolute, or relative to the known position.
std::string Move(int row, int col) {
  std::string best = AbsoluteMove(row, col);
  if (phys_row < 0 || phys_col < 0) return best;
  std::string rel;
  if (row > phys_row) {
    int down = row - phys_row;
    if (col == 0 && down <= 2) {
      rel = "\r" + std::string(size_t(down), '\n');
    } else {
      rel = Csi(down, 'B') + ColumnMove(phys_col, col);
    }
  } else if (row < phys_row) {
    rel = Csi(phys_row - row, 'A') + ColumnMove(phys_col, col);
  } else {
    rel = ColumnMove(phys_col, col);
  }
  return rel.size() < best.size() ? rel : best;
}

void SendMove(int row, int col) {
  if (row == phys_row && col == phys_col) return;
  out += Move(row, col);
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
  if (color_known && attr == sent_color) return;
  SendColour(attr);
  sent_color = attr;
  color_known = true;
}

// Sends one cell at the terminal's cursor, which then moves right by the
// cell's width; at the right edge the terminal's cursor position is no
// longer certain.
void SendGlyph(const Cell& cell) {
  AppendCellGlyph(out, cell, utf8, codeset);
  if (phys_col >= 0) phys_col += cell.wide() ? 2 : 1;
  if (phys_col >= term.cols) phys_row = phys_col = -1;
}

void MarkDirty(int row, int col) {
  dirty[Index(row, col)] = 1;
  dirty_row[size_t(row)] = 1;
  any_dirty = true;
}

Cell& At(int row, int col) { return scrnbuf[Index(row, col)]; }

void Record(int row, int col, const Cell& cell) {
  if (!InScreen(row, col) || scrnbuf.empty()) return;
  At(row, col) = cell;
  MarkDirty(row, col);
}

// Turns the cell at (row, col) into a blank of its colour.
void BlankCell(int row, int col) { Record(row, col, MakeCell(' ', At(row, col).attr)); }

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

// Records one cell (a wide one with its tail).
void PutCell(int row, int col, Cell cell) {
  if (!InScreen(row, col) || scrnbuf.empty()) return;
  if (cell.tail() || (cell.wide() && col + 1 >= term.cols)) cell = MakeCell(' ', cell.attr);
  Record(row, col, cell);
  if (cell.wide()) Record(row, col + 1, TailCell(cell.attr));
  MendBoundary(row, col);
  MendBoundary(row, col + (cell.wide() ? 2 : 1));
}

bool Shows(size_t i, const Cell& cell) { return known[i] && shown[i] == cell; }
void SetShown(size_t i, const Cell& cell) {
  shown[i] = cell;
  known[i] = 1;
}

bool NeedsSending(int row, int col) {
  size_t i = Index(row, col);
  return dirty[i] && !Shows(i, scrnbuf[i]);
}

bool IsBlank(const Cell& c) { return c.ch == U' ' && c.width == 1 && c.marks == Cell{}.marks; }

// Erasing to the end of the row costs a few bytes; worth it when the rest
// of the row is blanks of one colour and enough of them must be sent.
bool EraseRestOfRow(int row, int col) {
  const Cell blank = MakeCell(' ', At(row, col).attr);
  int to_send = 0;
  for (int c = col; c < term.cols; ++c) {
    size_t i = Index(row, c);
    if (scrnbuf[i] != blank) return false;
    if (!Shows(i, blank)) ++to_send;
  }
  if (to_send < 6) return false;
  SendMove(row, col);
  SetColour(blank.attr);
  out += "\x1b[K";
  for (int c = col; c < term.cols; ++c) {
    SetShown(Index(row, c), blank);
    dirty[Index(row, c)] = 0;
  }
  return true;
}

// Plain bytes of the cells between the cursor and `col` on the same row,
// when sending them again is cheaper than a move: they are known, in the
// terminal's colour and one byte each.
bool BridgeGap(int row, int col) {
  if (phys_row != row || phys_col < 0 || col <= phys_col || col - phys_col > 3) return false;
  std::string bytes;
  for (int c = phys_col; c < col; ++c) {
    size_t i = Index(row, c);
    const Cell& cell = scrnbuf[i];
    if (!Shows(i, cell) || cell.attr != sent_color || !color_known) return false;
    if (cell.ch < 0x20 || cell.ch >= 0x7F || cell.width != 1 || cell.marks != Cell{}.marks) return false;
    bytes += char(cell.ch);
  }
  if (bytes.size() >= Move(row, col).size()) return false;
  out += bytes;
  phys_col = col;
  return true;
}

// A wide character is sent when either of its halves differs; the
// terminal's copy then holds both.
void SendRowChanges(int row) {
  for (int col = 0; col < term.cols; ++col) {
    size_t i = Index(row, col);
    const Cell& cell = scrnbuf[i];
    bool wide = cell.wide() && col + 1 < term.cols;
    bool send = NeedsSending(row, col) || (wide && NeedsSending(row, col + 1));
    if (cell.tail() || !send) {
      // A tail that differs alone went with its head, or has none (the copy
      // never keeps one so).
      if (cell.tail() && NeedsSending(row, col)) SetShown(i, cell);
      dirty[i] = 0;
      continue;
    }
    if (EraseRestOfRow(row, col)) break;
    if (!BridgeGap(row, col)) SendMove(row, col);
    SetColour(cell.attr);
    SendGlyph(cell);
    SetShown(i, cell);
    dirty[i] = 0;
    if (wide) {
      SetShown(i + 1, scrnbuf[i + 1]);
      dirty[i + 1] = 0;
      ++col;
    }
  }
  dirty_row[size_t(row)] = 0;
}

// Appends to `out` every written cell that differs from what the terminal
// shows.
void BuildChanges() {
  if (!any_dirty || scrnbuf.empty() || output_held) return;
  for (int row = 0; row < term.rows; ++row)
    if (dirty_row[size_t(row)]) SendRowChanges(row);
  any_dirty = false;
}

void PlaceCursor() {
  if (cursor_shown != cursor_sent_shown) {
    out += cursor_shown ? "\x1b[?25h" : "\x1b[?25l";
    cursor_sent_shown = cursor_shown;
  }
  // Terminals stop the cursor at their edges; saying so keeps the sequence
  // well formed.
  if (cursor_shown && mode == TermMode::kFullScreen)
    SendMove(std::clamp(vrow, 0, term.rows - 1), std::clamp(vcol, 0, term.cols - 1));
}

// One update: the changed cells, the cursor, in one write.
void Flush() {
  if (output_held) {
    out.clear();
    return;
  }
  if (terminal_changed && !scrnbuf.empty()) {
    BuildChanges();
    PlaceCursor();
  }
  if (out.empty()) return;
  GetTermIO().Write(out);
  out.clear();
}

// Forgets what the terminal shows: every cell counts as unknown and, with
// `resend`, as written, so that the next update sends the whole screen.
void ForgetShown(bool resend) {
  std::fill(known.begin(), known.end(), 0);
  if (resend) {
    std::fill(dirty.begin(), dirty.end(), 1);
    std::fill(dirty_row.begin(), dirty_row.end(), 1);
    any_dirty = true;
  }
}

// The most common colour of the blank cells of the copies: a clear in that
// colour leaves the fewest cells to send.
uint8_t CommonBlankAttr() {
  std::vector<int> count(256, 0);
  for (const Cell& c : scrnbuf)
    if (IsBlank(c)) ++count[c.attr];
  return uint8_t(std::max_element(count.begin(), count.end()) - count.begin());
}

// Clears the whole terminal and sends the copies over it.
void RepaintAll() {
  if (scrnbuf.empty()) return;
  uint8_t attr = CommonBlankAttr();
  SetColour(attr);
  out += "\x1b[H\x1b[2J";
  phys_row = phys_col = 0;
  std::fill(shown.begin(), shown.end(), MakeCell(' ', attr));
  std::fill(known.begin(), known.end(), 1);
  std::fill(dirty.begin(), dirty.end(), 1);
  std::fill(dirty_row.begin(), dirty_row.end(), 1);
  any_dirty = true;
}

void OnFatalSignal(int sig) {
  TTRestoreNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() { TTRestoreNow(); }

constexpr char kReenterFull[] = "\x1b[?1049h";
volatile sig_atomic_t repaint_due = 0;
volatile sig_atomic_t resize_due = 0;

// Ctrl-Z: give the terminal back while stopped, take it again on the way
// back; the redraw waits for the main flow (TTRepaintIfDue).
void OnStop(int) {
  int saved_errno = errno;
  bool had_terminal = terminal_changed;
  bool had_lent_screen = screen_lent;
  bool had_mouse = mouse_reporting;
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
      WriteNow(kReenterFull);
      WriteNow(kPasteOn);
      paste_marking = 1;
      if (had_mouse) {
        WriteNow(kMouseOn);
        mouse_reporting = 1;
      }
      repaint_due = 1;
      resize_due = 1;  // the window may have changed meanwhile
    }
    terminal_changed = 1;
  } else if (had_lent_screen) {
    // The child goes on in the screen it was given; the caller takes the
    // terminal back when it ends.
    WriteNow(kReenterFull);
    screen_lent = 1;
  }
  errno = saved_errno;
}

volatile sig_atomic_t pending_signal = 0;

void OnLeaveSignal(int sig) { pending_signal = sig; }

// Only noted: the input wait asks the terminal for its size and lays the
// screen out again.
void OnResize(int) { resize_due = 1; }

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
  shown.assign(n, Cell{});
  known.assign(n, 0);
  dirty.assign(n, 0);
  dirty_row.assign(size_t(term.rows), 0);
  any_dirty = false;
  BuildLeaveFull();
}

void TakeTerminal() {
  RegisterRestore();
  full_screen_on = mode == TermMode::kFullScreen;
  terminal_changed = 1;
  GetTermIO().EnterRaw();
  if (mode == TermMode::kFullScreen) {
    out += kEnterFull;
    phys_row = phys_col = 0;
    sent_color = 7;
    color_known = true;
    std::fill(shown.begin(), shown.end(), MakeCell(' ', 7));
    std::fill(known.begin(), known.end(), 1);
    out += kPasteOn;
    paste_marking = 1;
    if (mouse_wanted) {
      out += kMouseOn;
      mouse_reporting = 1;
    }
  } else {
    phys_row = phys_col = -1;
    color_known = false;
  }
  cursor_sent_shown = true;
  Flush();
}

// Also when the screen is lent to a child: the alternate screen is left.
void GiveTerminalBack() {
  Flush();
  if (!terminal_changed && !screen_lent) return;
  TTRestoreNow();
  cursor_sent_shown = true;
  color_known = false;
  phys_row = phys_col = -1;
}

}  // namespace

void TTRestoreNow() {
  if (screen_lent) {
    screen_lent = 0;
    WriteNow(leave_full);  // already cooked
  }
  if (!terminal_changed) return;
  terminal_changed = 0;
  // Only async-signal-safe calls: write(2) and tcsetattr underneath.
  if (mouse_reporting) {
    mouse_reporting = 0;
    WriteNow(kMouseOff);
  }
  if (paste_marking) {
    paste_marking = 0;
    WriteNow(kPasteOff);
  }
  WriteNow(full_screen_on ? leave_full : kLeaveKeys);
  GetTermIO().LeaveRaw();
}

int TTPendingSignal() { return pending_signal; }
void TTNoteSignal(int sig) { pending_signal = sig; }

bool TTUtf8() { return utf8; }
const std::string& TTCodeset() { return codeset; }
const std::array<char32_t, 128>& TTHighBytes() { return high_bytes; }

void TTSetUtf8(bool on) {
  utf8 = on;
  codeset.clear();
}

void TTSetCodeset(std::string_view set) {
  utf8 = set == "UTF-8";
  // An ASCII terminal needs nothing looked up: "?" stands for the rest.
  codeset = utf8 || set.empty() || set == "ANSI_X3.4-1968" || set == "ASCII" ? "" : std::string(set);
  if (codeset.empty()) return;
  for (int b = 0x80; b <= 0xFF; ++b) high_bytes[size_t(b - 0x80)] = CodesetByteChar(uint8_t(b), codeset);
}

int TTopen() { return TTopen(TermMode::kFullScreen); }

int TTopen(TermMode m) {
  vrow = vcol = 0;
  color = 7;
  mode = m;
  return TTkopen();
}

int TTclose() { return TTkclose(); }

bool TTQuerySize(int* cols, int* rows) {
  int c = 0, r = 0;
  if (!GetTermIO().Size(&c, &r) || c <= 0 || r <= 0) return false;
  *cols = std::min(c, int(INT16_MAX));
  *rows = std::min(r, int(INT16_MAX));
  return true;
}

bool TTSizeFits(int cols, int rows) { return cols >= kMinCols && rows >= kMinRows; }

int TTkopen() {
  TTSetCodeset(TerminalCodeset());
  // The terminal's own size; a window too small to work in is laid out at
  // the least size and held until it grows (the input wait says so).
  // Without an answer the configured size counts.
  int cols = maxx, rows = maxy;
  TTQuerySize(&cols, &rows);
  term.cols = int16_t(std::clamp(cols, kMinCols, int(INT16_MAX)));
  term.rows = int16_t(std::clamp(rows, kMinRows, int(INT16_MAX)));
  if (mode == TermMode::kFullScreen && !TTSizeFits(cols, rows)) resize_due = 1;
  output_held = false;
  ResetCopies();
  cursor_shown = true;
  TakeTerminal();
  return 0;
}

int TTkclose() {
  GiveTerminalBack();
  scrnbuf.clear();
  shown.clear();
  known.clear();
  dirty.clear();
  dirty_row.clear();
  any_dirty = false;
  output_held = false;
  return 0;
}

void TTFlush() { Flush(); }

bool TTTakeResizeNote() {
  if (!resize_due) return false;
  resize_due = 0;
  return true;
}

void TTNoteResize() { resize_due = 1; }

void TTResize(int cols, int rows) {
  term.cols = int16_t(cols);
  term.rows = int16_t(rows);
  ResetCopies();
  output_held = false;
  phys_row = phys_col = -1;
  color_known = false;
  if (terminal_changed && full_screen_on) RepaintAll();
}

void TTHoldOutput(std::string_view notice) {
  output_held = true;
  out.clear();
  if (!terminal_changed || !full_screen_on) return;
  int cols = 0, rows = 0;
  if (!TTQuerySize(&cols, &rows)) cols = term.cols;
  std::string text = "\x1b[0m\x1b[H\x1b[2J";
  text += notice.substr(0, size_t(cols));
  GetTermIO().Write(text);
  phys_row = phys_col = -1;
  color_known = false;
}

bool TTOutputHeld() { return output_held; }

namespace {

void LendScreen() {
  Flush();
  screen_lent = 1;
  terminal_changed = 0;
  if (mouse_reporting) {
    mouse_reporting = 0;
    WriteNow(kMouseOff);
  }
  if (paste_marking) {
    paste_marking = 0;
    WriteNow(kPasteOff);
  }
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
  ForgetShown(false);
  out += cursor_shown ? "\x1b[?25h" : "\x1b[?25l";
  cursor_sent_shown = cursor_shown;
  out += kPasteOn;
  paste_marking = 1;
  if (mouse_wanted) {
    out += kMouseOn;
    mouse_reporting = 1;
  }
  GetTermIO().Write(out);
  out.clear();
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
  TakeTerminal();
  TTRepaint();
}

void TTRepaintIfDue() {
  if (!repaint_due) return;
  repaint_due = 0;
  phys_row = phys_col = -1;
  color_known = false;
  cursor_sent_shown = true;  // the terminal shows it again after the stop
  TTRepaint();
}

void TTRepaint() {
  if (scrnbuf.empty()) return;
  output_held = false;
  RepaintAll();
  Flush();
}

int TTgotoxy(int row, int col) {
  vrow = row;
  vcol = col;
  return 1;
}

int TTgetxy(int* row, int* col) {
  if (row) *row = vrow;
  if (col) *col = vcol;
  return 1;
}

int TTScolor(int attr) {
  color = attr & 0xFF;
  return 1;
}

// Cells off the screen are not recorded.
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

void MoveRow(int from, int to, int left, int right) {
  std::copy(scrnbuf.begin() + long(Index(from, left)), scrnbuf.begin() + long(Index(from, right)) + 1,
            scrnbuf.begin() + long(Index(to, left)));
  // A wide character the rectangle's edge cuts in two is left as a blank.
  if (left > 0 && At(to, left).tail()) At(to, left) = MakeCell(' ', At(to, left).attr);
  if (right < term.cols - 1 && At(to, right).wide()) At(to, right) = MakeCell(' ', At(to, right).attr);
}

// Moves the rows of a rectangle of the copy by one line and blanks the
// uncovered one; the cells that changed count as written.
void ScrollCopies(int left, int top, int right, int bottom, bool up, int attr) {
  if (up) {
    for (int r = top; r < bottom; ++r) MoveRow(r + 1, r, left, right);
  } else {
    for (int r = bottom; r > top; --r) MoveRow(r - 1, r, left, right);
  }
  int blank = up ? bottom : top;
  for (int c = left; c <= right; ++c) At(blank, c) = MakeCell(' ', uint8_t(attr));
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) MarkDirty(r, c);
    MendBoundary(r, left);
    MendBoundary(r, right + 1);
  }
}

// Moves what the terminal shows the same way with its scroll region, when
// the region spans whole rows and the terminal's rows are known; the
// uncovered row is unknown afterwards.
bool ScrollTerminal(int left, int top, int right, int bottom, int lines, bool up) {
  if (left != 0 || right != term.cols - 1 || bottom - top < 2 || output_held) return false;
  if (!terminal_changed || !full_screen_on) return false;
  for (int r = top; r <= bottom; ++r)
    for (int c = 0; c < term.cols; ++c)
      if (!known[Index(r, c)]) return false;
  BuildChanges();
  out += "\x1b[";
  AppendNumber(out, top + 1);
  out += ';';
  AppendNumber(out, bottom + 1);
  out += 'r';
  out += Csi(lines, up ? 'S' : 'T');
  out += "\x1b[r";  // the whole screen again; the cursor goes home
  phys_row = phys_col = 0;
  int n = std::min(lines, bottom - top + 1);
  // The rows move on the terminal; the uncovered ones are not known.
  auto shift = [&](auto& v, auto unknown) {
    auto row_begin = [&](int r) { return v.begin() + long(Index(r, 0)); };
    if (up) {
      std::copy(row_begin(top + n), row_begin(bottom + 1), row_begin(top));
      std::fill(row_begin(bottom + 1 - n), row_begin(bottom + 1), unknown);
    } else {
      std::copy_backward(row_begin(top), row_begin(bottom + 1 - n), row_begin(bottom + 1));
      std::fill(row_begin(top), row_begin(top + n), unknown);
    }
  };
  shift(shown, Cell{});
  shift(known, uint8_t(0));
  return true;
}

void BlankRect(int left, int top, int right, int bottom, int attr) {
  const Cell blank = MakeCell(' ', uint8_t(attr));
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) Record(row, col, blank);
    MendBoundary(row, left);
    MendBoundary(row, right + 1);
  }
}

}  // namespace

int TTScroll(int left, int top, int right, int bottom, int lines, int up) {
  if (scrnbuf.empty()) return 1;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, term.cols - 1);
  bottom = std::min(bottom, term.rows - 1);
  if (left > right || top > bottom || lines <= 0) return 1;
  // Before the copies change: the terminal is sent what was drawn so far,
  // then told to scroll.
  ScrollTerminal(left, top, right, bottom, lines, up != 0);
  for (int n = 0; n < lines; ++n) ScrollCopies(left, top, right, bottom, up != 0, color);
  return 1;
}

int TTClear(int left, int top, int right, int bottom) {
  BlankRect(left, top, right, bottom, color);
  return TTgotoxy(top, left);
}

int TTEeol() {
  BlankRect(0, vrow, term.cols - 1, vrow, color);
  return 1;
}

int TTBeep() { return 1; }
int TTChngRez() { return 1; }

int TTCurSet(int on) {
  cursor_shown = on != 0;
  return 0;
}

int TTCurShown() { return cursor_shown ? 1 : 0; }

int TTdelay(int) {
  Flush();
  return 0;
}
int dv_running() { return 0; }

void MouseInit() { MouseON(); }

void MouseON() {
  mouse_wanted = true;
  if (mouse_reporting || !terminal_changed || !full_screen_on) return;
  out += kMouseOn;
  mouse_reporting = 1;
}

void MouseOFF() {
  mouse_wanted = false;
  if (!mouse_reporting) return;
  out += kMouseOff;
  mouse_reporting = 0;
}

bool MouseIsOn() { return mouse_wanted; }

int GetMouInfo(int*, int*) { return 0; }

}  // namespace tumek
