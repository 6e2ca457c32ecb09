// The editor's named commands, its two key tables with their default
// bindings, and the handlers of the commands that are more than a primitive:
// word movement, paging, line deletion with the undelete queue, marked
// blocks and the clipboard, tabs, import and export, the shell escapes,
// header editing and the small dialogs.
#include <unistd.h>

#include <cstdio>

#include "config/area.h"
#include "config/colors.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/normalc.h"
#include "core/utf8.h"
#include "editor/charpos.h"
#include "editor/charset_note.h"
#include "editor/edstate.h"
#include "editor/editor.h"
#include "editor/shell.h"
#include "editor/spell_check.h"
#include "help/help.h"
#include "msgtext/reflow.h"
#include "msgtext/textfile.h"
#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/events.h"
#include "screen/keydecode.h"
#include "screen/win.h"

namespace tumek {

EditorSeams editor_seams;

namespace {

// ---- small helpers ----

// The column of the line's last character (its line feed, if it has one).
int last_column() { return std::max(1, edchar::snap(ed.line_buf, buf_width())); }

// True when the cursor stands on the line's last character or beyond it.
bool on_last_character() { return edchar::right(ed.line_buf, ed.x) > buf_width(); }

bool confirm(const char* question) {
  if (!switch_vars.Confirm) return true;
  return ChoiceBox("", question, "Yes", "No", nullptr) == ID_B_ONE;
}

void ok_box(const char* title, const char* text) { ChoiceBox(title, text, "  Ok  ", nullptr, nullptr); }

// Returns null when no line is marked, which can happen while ed.blocking is still set:
// delete_line may take away the last marked line without touching the flag. Callers therefore test
// the result.
TextLine* first_marked() {
  for (TextLine* line = ed.msgtop; line != nullptr; line = line->next)
    if (line->flags & LINE_BLOCK) return line;
  return nullptr;
}

// The last line of the run of marked lines that starts at `first`.
TextLine* end_of_run(TextLine* first) {
  while (first->next != nullptr && (first->next->flags & LINE_BLOCK)) first = first->next;
  return first;
}

void clear_marks() {
  for (TextLine* line = ed.msgtop; line != nullptr; line = line->next) line->flags &= ~uint32_t(LINE_BLOCK);
  ed.blocking = 0;
}

// Takes ownership of `line`, which the caller must have unlinked already, since its own links are
// wiped here. The newest line sits in front, where undelete takes it; at kUndeleteDepth lines the
// oldest is freed to make room.
void push_undelete(TextLine* line) {
  line->prev = line->next = nullptr;
  if (ed.held.udel.size() >= kUndeleteDepth) {
    delete ed.held.udel.back();
    ed.held.udel.pop_back();
  }
  ed.held.udel.push_front(line);
}

int lines_before(const TextLine* line) {
  int n = 0;
  for (; line->prev != nullptr; line = line->prev) ++n;
  return n;
}

// ---- handlers ----

void killeol() {
  // The cursor's column is turned into a byte offset and capped at the buffer's size, because a
  // resize past the end would pad the line with zero bytes.
  ed.line_buf.resize(std::min(edchar::offset(ed.line_buf, ed.x), ed.line_buf.size()));
  UnmarkLineBuf();
  EdPutLine(ed.current, ed.y);
}

void go_left() {
  if (ed.x > 1) {
    ed.x = edchar::left(ed.line_buf, ed.x);
  } else if (ed.current->prev != nullptr) {
    go_up();
    go_eol();
  }
}

void go_right() {
  if (ed.x > buf_width() || buf_char(ed.x) == '\n') {
    if (ed.current->next == nullptr) return;
    step_down();
    SetLineBuf();
    ed.x = 1;
  } else {
    ed.x = edchar::right(ed.line_buf, ed.x);
  }
}

// Moves one character right across line ends; false at the end of the text.
bool word_step_right() {
  if (on_last_character()) {
    if (ed.current->next == nullptr) return false;
    step_down();
    SetLineBuf();
    ed.x = 1;
  } else {
    ed.x = edchar::right(ed.line_buf, ed.x);
  }
  return true;
}

bool word_step_left() {
  if (ed.x <= 1) {
    if (ed.current->prev == nullptr) return false;
    step_up();
    SetLineBuf();
    ed.x = last_column();
  } else {
    ed.x = edchar::left(ed.line_buf, ed.x);
  }
  return true;
}

// Stops at the first non-blank that follows a blank. In "ab cd" from column 1, a and b set InWord,
// the blank in column 3 sets InBlanks, and c in column 4 ends the walk. When the text ends first,
// the cursor stays on the last character reached.
void go_word_right() {
  enum { Start, InWord, InBlanks } state = Start;
  if (on_last_character()) {
    if (ed.current->next == nullptr) return;
    step_down();
    SetLineBuf();
    ed.x = 1;
  }
  for (;;) {
    const bool blank = is_word_blank(buf_char(ed.x)) || buf_char(ed.x) == '\0';
    if (state == InBlanks && !blank) return;
    if (blank) state = InBlanks;
    else if (state == Start) state = InWord;
    if (!word_step_right()) return;
  }
}

// Walks left past the start of a word and then steps back onto it. LeavingWord covers the
// character under the cursor, so that a cursor already on a word's first letter goes to the word
// before: in "ab cd", d in column 5 leads to c, while c leads over the blank to a.
void go_word_left() {
  enum { Start, LeavingWord, InBlanks, InWord } state = Start;
  if (ed.x <= 1) {
    if (ed.current->prev == nullptr) return;
    step_up();
    SetLineBuf();
    ed.x = last_column();
  }
  for (;;) {
    const bool blank = is_word_blank(buf_char(ed.x)) || buf_char(ed.x) == '\0';
    if (state == InWord && blank) {
      ed.x = edchar::right(ed.line_buf, ed.x);
      // The blank was the last character of its line, so the word begins in column 1 of the line
      // below.
      if (ed.x > buf_width()) {
        if (ed.current->next != nullptr) {
          step_down();
          SetLineBuf();
          ed.x = 1;
        } else {
          go_eol();
        }
      }
      return;
    }
    if (state == Start) state = blank ? InBlanks : LeavingWord;
    else if (state == LeavingWord) state = blank ? InBlanks : InWord;
    else if (state == InBlanks && !blank) state = InWord;
    if (!word_step_left()) return;
  }
}

// Moves ed_maxy - 1 lines, 17 when ed_maxy is 18, or fewer where the text ends, and puts the line
// reached on the top row. A full page down from the top row thus keeps the old bottom line in
// view. When there is no line to move to, the page is not redrawn.
void go_page(bool down) {
  UnmarkLineBuf();
  TextLine* start = ed.current;
  for (int i = 0; i < ed.ed_maxy - 1; ++i) {
    TextLine* next = down ? ed.current->next : ed.current->prev;
    if (next == nullptr) break;
    ed.current = next;
    ed.currline += down ? 1 : -1;
  }
  if (ed.current != start) {
    ed.y = ed.ed_miny;
    RedrawPage(ed.current, ed.y);
  }
  CheckXvalid();
}

void go_pgup() { go_page(false); }
void go_pgdown() { go_page(true); }

void delete_line() {
  TextLine* gone = ed.current;
  if (gone->next != nullptr) {
    // The next line takes over the number and row of the deleted one, so neither changes. A last
    // line gives way to the one above, and a sole line to a new blank one, because the text keeps
    // at least one line.
    ed.current = gone->next;
  } else if (gone->prev != nullptr) {
    ed.current = gone->prev;
    --ed.currline;
    if (ed.y > ed.ed_miny) --ed.y;
  } else {
    ed.current = new TextLine{"\n", gone->flags, nullptr, nullptr};
  }
  if (gone->prev) gone->prev->next = gone->next;
  if (gone->next) gone->next->prev = gone->prev;
  if (ed.msgtop == gone) ed.msgtop = ed.current;
  push_undelete(gone);
  SetLineBuf();
  RedrawPage(ed.current, ed.y);
  CheckXvalid();
}

void undelete() {
  if (ed.held.udel.empty()) return;
  UnmarkLineBuf();
  TextLine* line = ed.held.udel.front();
  ed.held.udel.pop_front();
  // With this flag left on, chop_quote in editor.cpp would not count the line as the user's own
  // and could end its cut there.
  line->flags &= ~uint32_t(LINE_TEMPLATE);
  const bool current_marked = (ed.current->flags & LINE_BLOCK) != 0;
  if (ed.blocking) {
    // Within a block the line takes the cursor line's mark, so putting it in does not split the
    // marked run.
    line->flags = (line->flags & ~uint32_t(LINE_BLOCK)) | (ed.current->flags & LINE_BLOCK);
  } else if (!current_marked) {
    line->flags &= ~uint32_t(LINE_BLOCK);
  }
  line->prev = ed.current->prev;
  line->next = ed.current;
  if (ed.current->prev) ed.current->prev->next = line;
  ed.current->prev = line;
  if (ed.msgtop == ed.current) ed.msgtop = line;
  // The line has taken the place and number of the old cursor line, which is why ed.currline stays
  // the same.
  ed.current = line;
  SetLineBuf();
  RedrawPage(ed.current, ed.y);
  CheckXvalid();
}

void anchor() {
  UnmarkLineBuf();
  bool met_above = false;
  TextLine* line = ed.msgtop;
  for (; line != ed.current; line = line->next) {
    if (line->flags & LINE_BLOCK) met_above = true;
    else if (met_above) line->flags |= LINE_BLOCK;
  }
  if (ed.current->flags & LINE_BLOCK) {
    // This also sets ed.blocking to 0, which keeps the downward pass below from running when no
    // old block is left to join.
    clear_marks();
    met_above = false;
  }
  ed.current->flags |= LINE_BLOCK;
  if (!met_above && ed.blocking) {
    bool in_old_run = false;
    for (line = ed.current->next; line != nullptr; line = line->next) {
      if (line->flags & LINE_BLOCK) {
        in_old_run = true;
      } else if (in_old_run) {
        break;
      } else {
        line->flags |= LINE_BLOCK;
      }
    }
  }
  ed.blocking = 1;
  RedrawText();
}

// Moves the first marked run into the clipboard by relinking, so the lines change owner and the
// old clipboard is freed first. The cursor goes to the line before the run, else to the line after
// it, else to a new blank line.
void cut() {
  if (!ed.blocking) return;
  UnmarkLineBuf();
  TextLine* first = first_marked();
  if (first == nullptr) return;
  TextLine* last = end_of_run(first);
  ed.held.clip = clearbuffer(ed.held.clip);
  TextLine* before = first->prev;
  TextLine* after = last->next;
  if (before) before->next = after;
  if (after) after->prev = before;
  first->prev = nullptr;
  last->next = nullptr;
  ed.held.clip = first;
  if (before != nullptr) {
    ed.current = before;
  } else if (after != nullptr) {
    ed.current = after;
    ed.msgtop = after;
  } else {
    ed.current = ed.msgtop = new TextLine{"\n", 0, nullptr, nullptr};
  }
  ed.blocking = 0;
  ed.currline = lines_before(ed.current) + 1;
  ed.y = std::min(ed.y, ed.currline);
  RedrawText();
  CheckXvalid();
}

void paste() {
  if (ed.held.clip == nullptr) return;
  UnmarkLineBuf();
  clear_marks();
  TextLine* at = ed.current;
  for (const TextLine* line = ed.held.clip; line != nullptr; line = line->next) {
    // The lines are copied, so the clipboard can be pasted again; passing each new line to the
    // next InsertLine keeps their order. Only the quote flag comes along, not marks or the
    // template flag.
    at = InsertLine(at);
    at->text = line->text;
    at->flags = line->flags & LINE_QUOTE;
  }
  RedrawText();
  SetLineBuf();
}

// Asks for a file name and exports the lines from `first` to its end.
void export_from(const TextLine* first) {
  std::string name = string_vars.outfile.value_or("");
  if (!GetString(" Export File ", "Name of file to export?", name, 64)) return;
  string_vars.outfile = name;
  std::string reason;
  switch (export_lines(name, first, switch_vars.ShowNotes != 0, &reason)) {
    case ExportResult::ok: break;
    case ExportResult::cannot_open:
      ok_box("", export_open_warning(name[0] == '+' ? name.substr(1) : name, reason,
                                     static_cast<size_t>(std::max(maxx - 12, 30)))
                     .c_str());
      break;
    case ExportResult::write_failed: ok_box("", "WARNING: Error writing file"); break;
  }
}

void export_block() {
  TextLine* first = first_marked();
  if (first == nullptr) return;
  TextLine* last = end_of_run(first);
  TextLine* rest = last->next;
  last->next = nullptr;  // the block alone, for the export only
  export_from(first);
  // Without this the text after the block would be cut off from the message.
  last->next = rest;
}

void outtext() {
  UnmarkLineBuf();
  enum Choice { kMessage, kBlock, kClipboard, kNone } what = kNone;
  const bool clip = ed.held.clip != nullptr;
  if (!clip && !ed.blocking) {
    what = kMessage;
  } else {
    const int r = clip && ed.blocking ? ChoiceBox(" Export ", "Export what?", "Clipboard", "Block", "Message")
                  : clip              ? ChoiceBox(" Export ", "Export what?", "Clipboard", "Message")
                                      : ChoiceBox(" Export ", "Export what?", "Block", "Message");
    const Choice three[] = {kClipboard, kBlock, kMessage};
    const Choice two_clip[] = {kClipboard, kMessage};
    const Choice two_block[] = {kBlock, kMessage};
    // The button ids count down from ID_B_ONE, so the first button gives 0, the second 1 and the
    // third 2. A result outside the buttons shown leaves kNone, and nothing is exported.
    const int index = ID_B_ONE - r;
    if (index >= 0 && index < (clip && ed.blocking ? 3 : 2))
      what = clip && ed.blocking ? three[index] : clip ? two_clip[index] : two_block[index];
  }
  switch (what) {
    case kMessage: export_from(ed.msgtop); break;
    case kBlock: export_block(); break;
    case kClipboard: export_from(ed.held.clip); break;
    case kNone: break;
  }
  cursor(1);
}

void imptxt() {
  UnmarkLineBuf();
  std::string name;
  if (!GetString(" Import File ", "Name of file to import?", name, 64)) return;
  // Said, never read: a pipe or a device could hang the editor.
  if (const std::string problem = import_problem(name); !problem.empty()) {
    ChoiceBox(" Import File ", problem.c_str(), "  Ok  ");
    return;
  }
  // The file's lines go into a fresh line above the cursor line.
  TextLine* slot = new TextLine;
  slot->prev = ed.current->prev;
  slot->next = ed.current;
  if (slot->prev) slot->prev->next = slot;
  ed.current->prev = slot;
  // import_file gets the slot already linked in. A null result counts as failure: the slot is
  // unlinked and freed, and ed.msgtop needs no repair because it is moved only on success.
  if (import_file(name, slot, right_margin(), switch_vars.ImportFN != 0, StorageCharset(ed.messg)) == nullptr) {
    if (slot->prev) slot->prev->next = ed.current;
    ed.current->prev = slot->prev;
    delete slot;
  } else {
    if (ed.msgtop == ed.current) ed.msgtop = slot;
    ed.current = slot;
  }
  RedrawPage(ed.current, ed.y);
  CheckXvalid();
}

void tabit() {
  const int t = switch_vars.tab_size > 0 ? switch_vars.tab_size : 8;
  if (ed.x % t == 0) insert_char(" ");
  // Fills up to a multiple of t, and the last space goes one past it: from column 3 with t at 8
  // the loop ends at column 8 and the cursor at 9. The guard ends the loop after t spaces in case
  // a wrap moves ed.x elsewhere.
  for (int guard = 0; ed.x % t != 0 && guard < t; ++guard) insert_char(" ");
  insert_char(" ");
}

void toggle_ins() {
  ed.insert = !ed.insert;
  ShowInsert();
}

void nada() {}

void go_tos() {
  UnmarkLineBuf();
  while (ed.y > ed.ed_miny && ed.current->prev != nullptr) {
    ed.current = ed.current->prev;
    --ed.y;
    --ed.currline;
  }
  CheckXvalid();
}

void go_bos() {
  UnmarkLineBuf();
  while (ed.y < ed.ed_maxy && ed.current->next != nullptr) {
    ed.current = ed.current->next;
    ++ed.y;
    ++ed.currline;
  }
  CheckXvalid();
}

void go_tom() {
  if (ed.current == ed.msgtop) return;
  UnmarkLineBuf();
  ed.current = ed.msgtop;
  ed.currline = 1;
  ed.y = 1;
  CheckXvalid();
  RedrawPage(ed.current, 1);
}

void go_bom() {
  if (ed.current->next == nullptr) return;
  UnmarkLineBuf();
  while (ed.current->next != nullptr) {
    ed.current = ed.current->next;
    ++ed.currline;
  }
  ed.y = 1;
  CheckXvalid();
  RedrawPage(ed.current, 1);
}

void delword() {
  const size_t from = edchar::offset(ed.line_buf, ed.x);
  if (from < ed.line_buf.size()) {
    size_t to = from;
    // From a word, the rest of it goes along with the blanks behind it: from column 2 of "foo bar"
    // this leaves "fbar". From a blank only the run of blanks goes.
    if (!is_word_blank(ed.line_buf[to])) {
      while (to < ed.line_buf.size() && !is_word_blank(ed.line_buf[to])) to = edchar::next(ed.line_buf, to);
    }
    while (to < ed.line_buf.size() && is_word_blank(ed.line_buf[to])) to = edchar::next(ed.line_buf, to);
    ed.line_buf.erase(from, to - from);
  }
  UnmarkLineBuf();
  wrap(ed.current, right_margin());
  RedrawPage(ed.current, ed.y);
  SetLineBuf();
}

// Flips the quote flag for the look of the line only: the flag follows
// the text again at the line's next redraw.
void toggle_quote() {
  UnmarkLineBuf();
  ed.current->flags ^= LINE_QUOTE;
  EdShowLine(*ed.current, ed.y);
}

void bytecount() {
  UnmarkLineBuf();
  long total = 0;
  for (const TextLine* line = ed.msgtop; line != nullptr; line = line->next) total += long(line->text.size());
  char text[64];
  std::snprintf(text, sizeof text, "Message size is %ld characters", total);
  ok_box(" Message Size ", text);
  cursor(1);
}

void unblock() {
  UnmarkLineBuf();
  clear_marks();
  RedrawText();
}

// A non-zero ed.done ends the key loop, and editmsg returns it: 1 here, -1 from die.
void quit() {
  UnmarkLineBuf();
  ed.done = 1;
}

void die() {
  UnmarkLineBuf();
  if (confirm("Cancel?")) ed.done = -1;
  cursor(1);
}

void shellos() {
  UnmarkLineBuf();
  const std::string dir = current_dir();
  if (string_vars.home_dir) change_dir(*string_vars.home_dir);
  TTgotoxy(maxy - 1, 0);
  TTSuspend();
  cursor(1);
  std::fputs("\nEnter the command \"exit\" to return to Tumek/UNX.\n", stderr);
  run_command_processor(nullptr);
  TTCurSet(0);
  TTResume();  // every cell comes back from the screen copies
  RedrawText();
  change_dir(dir);
  cursor(1);
}

void doscmd() {
  UnmarkLineBuf();
  const std::string dir = current_dir();
  std::string command_line;
  if (!GetString(" System Command ", "Enter system command to execute:", command_line, 64)) return;
  WindowRec* previous = Wtop();
  // The command prints into this cleared window; closing it rewrites every
  // cell of the editor's screen.
  WindowRec* full = WndOpen(0, 0, maxx - 1, maxy - 1, WND_NOFRAME, cm[MainNorm], cm[MainNorm]);
  Wgotoxy(0, 0);
  TTCurSet(1);
  TTSuspend(true);
  const int result = run_command_processor(&command_line);
  TTResume();
  char text[64];
  std::snprintf(text, sizeof text, "System command returned %d", result);
  // The box opens over the command's output, and the window under it closes only after the answer,
  // so the output can be read first.
  ok_box(" Info ", text);
  if (full != nullptr) WClose(full);
  WCurr(previous);
  change_dir(dir);
  cursor(1);
}

void show_header() {
  if (editor_seams.ShowMsgHeader && ed.messg) editor_seams.ShowMsgHeader(*ed.messg);
}

// Every header field of `from` into `to`; the text lines stay where they are.
void copy_header(const MessageRecord& from, MessageRecord& to) {
  // editheader runs this both ways, from message to copy and back. A header field added to
  // MessageRecord has to be added here too, or the form would not see its value and a change to it
  // would be lost.
  to.msgnum = from.msgnum;
  to.reply = from.reply;
  to.msgid = from.msgid;
  to.from_name = from.from_name;
  to.to_name = from.to_name;
  to.subject = from.subject;
  to.flags = from.flags;
  to.date_written = from.date_written;
  to.date_arrived = from.date_arrived;
  to.reply_to = from.reply_to;
  to.replies = from.replies;
  to.attrib = from.attrib;
  to.times_read = from.times_read;
  to.cost = from.cost;
  to.to_addr = from.to_addr;
  to.from_addr = from.from_addr;
  to.charset = from.charset;  // what the form lets be typed
}

void editheader() {
  UnmarkLineBuf();
  if (editor_seams.EditHeader == nullptr || ed.messg == nullptr) return;
  // The form works on a copy, so cancelling leaves the message untouched. If the question is
  // answered no, the form opens again on the same copy.
  auto copy = std::make_unique<MessageRecord>();
  copy_header(*ed.messg, *copy);
  for (;;) {
    if (editor_seams.EditHeader(*copy) != 27) break;
    if (confirm("Cancel?...")) {
      show_header();  // the form showed the edited copy
      cursor(1);
      return;
    }
  }
  copy_header(*copy, *ed.messg);
  show_header();
  RedrawText();
  cursor(1);
}

// The " System Switches " dialog. It leaves the message being read alone
// (composing may still be using it), where the reader re-reads it.
void setup() {
  UnmarkLineBuf();
  ReadSettings();
  WindowRec* previous = Wtop();
  WindowRec* box = WPopUp(52, 20, WND_INSET | WND_SHADOW, cm[DlgBorder], cm[DlgNorm]);
  if (box != nullptr) {
    const int result = DoDialog(&settings, 1);
    WClose(box);
    WCurr(previous);
    if (result == ID_OK) WriteSettings();
  }
  show_header();
  RedrawText();
  cursor(1);
}

void e_uudecode() {
  UnmarkLineBuf();
  // The message being edited: after Alt-C the reader holds it no more.
  if (editor_seams.uudecode) editor_seams.uudecode(ed.msgtop);
  TTCurSet(1);
}

// Cycles 0, 1, 2 and back to 0. dispatch_key only tests for non-zero, so 1 and 2 both send typed
// characters through handle_rot.
void rotate() { rot13 = (rot13 + 1) % 3; }

void do_help() {
  UnmarkLineBuf();
  if (string_vars.help_file) DoHelp(kHelpEditor);
}

// Indexed by the key's low byte; a code that finds a null slot here is typed as a character by
// dispatch_key.
std::array<EditHandler, 256> default_ckeys() {
  std::array<EditHandler, 256> keys{};
  keys[0x04] = e_uudecode;
  keys[0x08] = backspace;
  keys[0x09] = tabit;
  keys[0x0D] = newline;
  keys[0x14] = delword;
  keys[0x15] = undelete;
  keys[0x19] = delete_line;
  keys[0x1B] = die;
  keys[0x7F] = backspace;
  return keys;
}

// Indexed by scan code, the key's second byte, so the same number means another key here: 0x19 is
// paste in this table and delete_line in the other. A null slot makes the key do nothing.
std::array<EditHandler, 256> default_akeys() {
  std::array<EditHandler, 256> keys{};
  const std::pair<int, EditHandler> bindings[] = {
      {0x10, toggle_quote}, {0x11, outtext},    {0x12, editheader}, {0x13, rotate},
      {0x14, setup},        {0x16, unblock},    {0x17, imptxt},     {0x18, shellos},
      {0x19, paste},        {0x1E, anchor},     {0x1F, quit},       {0x20, delete_line},
      {0x23, do_help},      {0x25, killeol},    {0x26, spell_check},    {0x2E, cut},        {0x30, bytecount},
      {0x47, go_bol},       {0x48, go_up},      {0x49, go_pgup},    {0x4B, go_left},
      {0x4D, go_right},     {0x4F, go_eol},     {0x50, go_down},    {0x51, go_pgdown},
      {0x52, toggle_ins},   {0x53, delete_character}, {0x73, go_word_left}, {0x74, go_word_right},
      {0x75, go_bom},       {0x76, go_bos},     {0x77, go_tom},     {0x78, doscmd},
      {0x84, go_tos},
  };
  for (const auto& [scan, handler] : bindings) keys[size_t(scan)] = handler;
  return keys;
}

}  // namespace

// The order matters because e_assignkey takes the first name that is a prefix of the command:
// "del" has to stand after "deleol" and "delline", or it would catch both. The array size must
// match the rows, since a spare entry would have an empty name, which is a prefix of any command.
const std::array<EditCommand, 39> editcmds = {{
    {"backspace", backspace},   {"deleol", killeol},         {"left", go_left},
    {"right", go_right},        {"wordright", go_word_right}, {"wordleft", go_word_left},
    {"newline", newline},       {"up", go_up},               {"down", go_down},
    {"pgup", go_pgup},          {"pgdn", go_pgdown},         {"delline", delete_line},
    {"goeol", go_eol},          {"cut", cut},                {"anchor", anchor},
    {"paste", paste},           {"quit", quit},              {"abort", die},
    {"import", imptxt},         {"export", outtext},         {"shell", shellos},
    {"gobol", go_bol},          {"insert", toggle_ins},      {"undel", undelete},
    {"tab", tabit},             {"null", nada},              {"top", go_tos},
    {"bottom", go_bos},         {"first", go_tom},           {"last", go_bom},
    {"del", delete_character},  {"killword", delword},       {"toggleq", toggle_quote},
    {"bytecount", bytecount},   {"oscmd", doscmd},           {"unblock", unblock},
    {"edithdr", editheader},    {"setup", setup},            {"spell", spell_check},
}};

std::array<EditHandler, 256> editckeys = default_ckeys();
std::array<EditHandler, 256> editakeys = default_akeys();

void init_editor_keys() {
  editckeys = default_ckeys();
  editakeys = default_akeys();
}

int e_assignkey(int key, std::string_view command) {
  for (const EditCommand& c : editcmds) {
    if (command.substr(0, c.name.size()) != c.name) continue;
    // The low byte decides the table: 0x0019 sets editckeys[0x19], while 0x1900, with a low byte
    // of zero, sets editakeys[0x19].
    if (key & 0xFF) {
      editckeys[size_t(key & 0xFF)] = c.handler;
    } else {
      editakeys[size_t((key >> 8) & 0xFF)] = c.handler;
    }
    return 1;
  }
  return 0;
}

std::optional<std::string_view> e_getbind(int key) {
  const EditHandler h = (key & 0xFF) ? editckeys[size_t(key & 0xFF)] : editakeys[size_t((key >> 8) & 0xFF)];
  if (h == nullptr) return std::nullopt;
  for (const EditCommand& c : editcmds)
    if (c.handler == h) return c.name;
  // Handlers such as rotate and do_help stand in the default key tables but not in editcmds, so a
  // key bound to them ends up here.
  return std::nullopt;
}

std::optional<std::string_view> e_getlabels(int index) {
  if (index < 0 || size_t(index) >= editcmds.size()) return std::nullopt;
  return editcmds[size_t(index)].name;
}

void editor_register_keys() { set_key_binding_hook(KeyTable::editor, e_assignkey); }

namespace {

// Types a character; one the message's set cannot hold is refused with a
// note on the divider row, never stored as something else.
void type_character(char32_t c) {
  // A non-ASCII character with a negative width is dropped without a note; ASCII codes skip this
  // test.
  if (c >= 0x80 && CharWidth(c) < 0) return;
  std::string ch;
  AppendUtf8(ch, c);
  if (!StorableOrNote(ch, StorageCharset(ed.messg))) return;
  insert_char(ch);
}

}  // namespace

// Sends one key to its handler or into the text. The note of an earlier refusal goes first, so it
// stays up just until the next key. The tests run in a fixed order: a pasted line break, a decoded
// character, a code in the low byte, and last a scan code.
void dispatch_key(int key) {
  ClearCharsetNote();
  // A pasted break calls newline directly, so a new binding for 0x0D does not change how pasted
  // text comes in.
  if (key == kKeyPastedBreak) {
    newline();
    return;
  }
  // Characters that arrive this way pass by both editckeys and the rot13 step.
  if (IsCharKey(key)) {
    type_character(KeyChar(key));
    return;
  }
  if (key & 0xFF) {
    if (EditHandler h = editckeys[size_t(key & 0xFF)]) {
      h();
      return;
    }
    char32_t c = char32_t(key & 0xFF);  // from 80 hex (macros): Latin-1
    if (rot13 && c < 0x80) c = char32_t(static_cast<unsigned char>(handle_rot(char(c))));
    type_character(c);
    return;
  }
  if (EditHandler h = editakeys[size_t((key >> 8) & 0xFF)]) h();
}

}  // namespace tumek
