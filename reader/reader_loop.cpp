// The area loop and the event loop of the reader, the screen steps of
// start-up and shut-down, and the commands that run system commands.
#include "reader/reader_loop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/area.h"
#include "config/colors.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/normalc.h"
#include "help/help.h"
#include "msgbase/msgrec.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"
#include "msgtext/writemail.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "editor/shell.h"
#include "reader/display.h"
#include "reader/header_text.h"
#include "reader/navigation.h"
#include "reader/scan.h"
#include "reader/screen_api.h"
#include "reader/seams.h"
#include "screen/keydecode.h"

namespace tumek {

namespace {

bool redraw = true;
// The reader's own wait for input is running: the loaded message may be
// replaced (nothing else holds it).
bool in_reader_wait = false;
// The screen's width changed while something else had the screen: the
// message is fitted to it when the reader runs again.
bool reflow_due = false;

bool have_area() {
  return switch_vars.current_area >= 0 &&
         static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

void call(void (*fn)()) {
  if (fn != nullptr) fn();
}

void open_main_window() {
  maxx = term.cols;
  maxy = term.rows;
  hMnScr = WndOpen(0, 0, maxx - 1, maxy - 1, 1, 0, cm[MainNorm]);
  switch_vars.screen_ready = 1;
}

void draw_status_bar() {
  if (switch_vars.StatBar) WPutsn(0, maxy - 1, maxx, cm[MainInfo], status_bar_text(maxx, help_key_hint()));
}

}  // namespace

// ---- small handlers ----

void quit() { endMain = 1; }
void nada() {}

void rotate() {
  rot13 = (rot13 + 1) % 3;
  message = KillMsg(std::move(message));
}

void dolist() {
  call(reader_seams.do_list);
  ClearScreen();
  DrawHeader();
  ShowNewArea();
  redraw = true;
}

void list() { dolist(); }

void thread() {
  call(reader_seams.thread_view);
  ClearScreen();
  DrawHeader();
  ShowNewArea();
  redraw = true;
}

void allsearch() {
  call(reader_seams.allsearch);
  ClearScreen();
  DrawHeader();
  ShowNewArea();
  redraw = true;
}

// The header form on the message being read, and its header written again:
// the names and subject the form left as they were keep their stored bytes.
void edithdr() {
  if (!message || reader_seams.EditHeader == nullptr) return;
  const HeaderTexts as_read = header_texts(*message);
  for (;;) {
    if (reader_seams.EditHeader() != rkey::Escape) break;
    if (confirm("Erase Message?")) {
      message = KillMsg(std::move(message));
      return;
    }
  }
  const MsgBaseOps& base = CurBase();
  const MessagePtr on_disk = base.ReadHeader(base.UidToMsgn(message->msgnum), RD_HEADER_ONLY);
  const HeaderTexts stored_bytes = on_disk ? header_texts(*on_disk) : HeaderTexts{};
  {
    StoredHeaderFields stored(*message, as_read, on_disk ? &stored_bytes : nullptr);
    if (stored.ok()) {
      base.WriteHeader(*message, WR_HEADER_ONLY);
    } else {
      AskChoice(" Error ", "Cannot store \"" + stored.missing() + "\" in " + message->charset +
                               "; the header was not changed", {"  Ok  "}, 0);
    }
  }
  message = KillMsg(std::move(message));
}

void search() { call(reader_seams.search); }
void hdrsearch() { call(reader_seams.hdrsearch); }
void pmail() { call(reader_seams.pmail); }
void spmail() { call(reader_seams.spmail); }
void delete_msg() { call(reader_seams.deletemsg); }
void newmsg() { call(reader_seams.newmsg); }
void reply() { call(reader_seams.reply); }
void quote() { call(reader_seams.quote); }
void followup() { call(reader_seams.followup); }
void reply_oarea() { call(reader_seams.reply_oarea); }
void replyextra() { call(reader_seams.replyextra); }
void move() { call(reader_seams.movemsg); }
void change() { call(reader_seams.change); }
void outtxt() {
  if (message) call(reader_seams.writetxt);
}
// The mouse follows the switch as the settings leave it.
void set() {
  call(reader_seams.set_switch);
  if (switch_vars.UseMouse)
    MouseON();
  else
    MouseOFF();
}
void chngaddr() { call(reader_seams.change_curr_addr); }
void chngname() { call(reader_seams.change_username); }
void chngnodel() { call(reader_seams.change_nodelist); }
void do_help() {
  if (reader_seams.show_help != nullptr) {
    reader_seams.show_help();
  } else if (string_vars.help_file) {
    DoHelp(kHelpReader);  // the help index
  }
}
void uudecode() { call(reader_seams.uudecode); }
void hex_dump() { call(reader_seams.hex_dump); }

void rundos() {
  std::string command_line;
  if (!GetString(" System Command ", "Enter system command to execute:", command_line, 64)) return;
  const std::string dir = current_dir();
  WindowRec* previous = Wtop();
  // The cleared window is where the command prints, from its top left
  // corner; the answer box then stands over that output until Ok, and
  // closing the window rewrites every cell of the reader's screen.
  WindowRec* full = WndOpen(0, 0, maxx - 1, maxy - 1, 1, cm[MainNorm], cm[MainNorm]);
  Wgotoxy(0, 0);
  TTCurSet(1);
  TTSuspend(true);
  const int result = command_line.empty() ? run_command_processor(nullptr)
                                          : run_command_processor(&command_line);
  TTResume();
  TTCurSet(0);
  char text[64];
  std::snprintf(text, sizeof text, "System command returned %d", result);
  ChoiceBox(" Info ", text, "  Ok  ", nullptr, nullptr);
  if (full != nullptr) WClose(full);
  WCurr(previous);
  change_dir(dir);
  message = KillMsg(std::move(message));
}

void go_dos() {
  const std::string dir = current_dir();
  if (string_vars.home_dir) change_dir(*string_vars.home_dir);
  WClose(hMnScr);
  hMnScr = nullptr;
  KillHotSpots();
  TTSuspend();
  std::fputs("\nEnter the command \"exit\" to return to Tumek/UNX.\n", stderr);
  run_command_processor(nullptr);
  TTResume();
  open_main_window();
  BuildHotSpots();
  draw_status_bar();
  DrawHeader();
  ShowNewArea();
  message = KillMsg(std::move(message));
  redraw = true;
  change_dir(dir);
}

int CKey(int key) { return ConvertKey(key); }

std::string help_key_hint() {
  // Help comes only from the configured file, and only once it could be
  // opened: a key is never offered that would show nothing.
  if (!string_vars.help_file) return "";
  if (!help_setup) return "no help file";
  const auto& f1_macro = macros[1];
  const bool f1_plays_macro = f1_macro && !f1_macro->empty() && (*f1_macro)[0] != 0;
  if (!f1_plays_macro && mainakeys[static_cast<size_t>(rkey::F1 >> 8)] == do_help) return "F1 help";
  if (mainakeys[static_cast<size_t>(rkey::AltH >> 8)] == do_help) return "Alt-H help";
  return "";
}

// ---- the mouse menu ----

void place_mouse_menu() {
  static const int kOffsets[] = {28, 21, 14, 7};
  for (int i = 0; i < 4 && i < MouseMnu.count; ++i) MouseMnu.items[static_cast<size_t>(i)].col = maxx - kOffsets[i];
  MouseMnu.items[0].action = area_scan;
  MouseMnu.items[1].action = dolist;
  MouseMnu.items[2].action = set;
}

void draw_mouse_menu() {
  EventRec ev{};
  ProcessMenu(&MouseMnu, &ev, 1);
}

namespace {

int run_mouse_menu(EventRec& ev) { return ProcessMenu(&MouseMnu, &ev, 0); }

}  // namespace

// ---- the event loop ----

namespace {

bool dispatch_fixed_key(int key) {
  switch (key) {
    case rkey::Space:
    case rkey::PgDn: Go_PgDwn(); return true;
    case rkey::PgUp: Go_PgUp(); return true;
    case rkey::Up: Go_Up(); return true;
    case rkey::Down: Go_Dwn(); return true;
    default: break;
  }
  if (key >= '0' && key <= '9') {
    gotomsg(static_cast<uint32_t>(key - '0'));
    return true;
  }
  return false;
}

// "Next" on the last message first looks for mail tossed in meanwhile.
void next_or_new_mail() {
  const MsgArea& a = CurArea();
  if (a.status && a.curr_msg >= a.msg_count && rescan_area()) redraw = true;
  right();
}

void dispatch_key(int key) {
  if (IsCharKey(key)) return;  // no command is a character beyond ASCII
  if (dispatch_fixed_key(key)) return;
  ReaderHandler h = (key & 0xFF) != 0 ? mainckeys[static_cast<size_t>(key & 0xFF)]
                                      : mainakeys[static_cast<size_t>((key >> 8) & 0xFF)];
  if (h == right) h = next_or_new_mail;
  if (h != nullptr) h();
}

void dispatch_hot_spot(const EventRec& ev) {
  if (ev.code == 251 || ev.code == 252) {
    switch (ev.item) {
      case 100: next_or_new_mail(); break;
      case 101: left(); break;
      case 102: Go_Up(); break;
      case 103: Go_Dwn(); break;
      default: break;
    }
  } else if (ev.code == 253) {
    if (ev.item == 109) link_to();
    if (ev.item == 110) link_from();
  }
}

void dispatch(EventRec& ev) {
  switch (ev.kind) {
    case EVENT_MOUSE:
      if (ev.code == 251 && ev.row == 0 && ev.col >= maxx - 28) {
        if (run_mouse_menu(ev) == 104) quit();
      }
      break;
    case EVENT_KEY: dispatch_key(ev.code); break;
    case EVENT_COMMAND: dispatch_hot_spot(ev); break;
    default: break;
  }
}

// Reads the current message. One that went away under the reader (deleted
// by a tosser's maintenance, say) is skipped: the area is looked at again
// and the next message read instead.
void load_current() {
  message = KillMsg(std::move(message));
  MsgArea& a = CurArea();
  if (a.curr_msg == 0) a.curr_msg = 1;
  if (a.status) message = readmsg(a.curr_msg);
  if (!message && a.status && a.msg_count > 0 && rescan_area() && a.msg_count > 0) {
    message = readmsg(a.curr_msg);
  }
  redraw = true;
}

// Fits the message in memory to the screen's width now, with the same text
// on the top row as near as the new lines allow.
void reflow_message() {
  reflow_due = false;
  if (!message) return;
  size_t offset = 0;
  for (const TextLine* line = message->text; line != nullptr && line != top; line = line->next)
    offset += line->text.size();
  refit_text(*message, maxx);
  TextLine* line = message->text;
  size_t passed = 0;
  while (line != nullptr && line->next != nullptr && passed + line->text.size() <= offset) {
    passed += line->text.size();
    line = line->next;
  }
  top = line;
  redraw = true;
}

// The reader's screen for a new terminal size: header, status line, hot
// spots, and the message refitted from where it was.
void relayout_reader(void*) {
  PlaceHotSpots();
  ClearScreen();
  draw_status_bar();
  DrawHeader();
  ShowNewArea();
  if (in_reader_wait) {
    reflow_message();
  } else {
    reflow_due = message != nullptr;
  }
  ShowMsgHeader(message.get());
  if (message && top != nullptr) {
    RefreshMsg(top, 6);
  } else {
    ClearMsgScreen();
  }
}

}  // namespace

void reader_event_pass() {
  if (!have_area()) {
    endMain = 1;
    return;
  }
  {
    const MsgArea& a = CurArea();
    const bool empty = a.msg_count == 0 || !a.status || !message;
    if (redraw || empty) {
      if (empty) ClearMsgScreen();
      ShowMsgHeader(message.get());
      if (message) RefreshMsg(message->text, 6);
      redraw = false;
    }
  }
  if (reflow_due) reflow_message();
  oldmsg = CurArea().curr_msg;
  EventRec ev{};
  in_reader_wait = true;
  command = MnuGetMsg(&ev, hMnScr != nullptr ? hMnScr->id : 0);
  in_reader_wait = false;
  dispatch(ev);
  if (!have_area()) return;
  const MsgArea& a = CurArea();
  if (a.msg_count == 0) return;
  if (message && a.curr_msg == oldmsg && a.curr_msg != 0) return;
  load_current();
}

void reader_enter_area() {
  endMain = 0;
  message = KillMsg(std::move(message));
  if (have_area() && CurArea().status && CurArea().msg_count > 0) load_current();
  redraw = true;
}

void reader_area_events() {
  reader_enter_area();
  while (!endMain) reader_event_pass();
}

// ---- start-up and shut-down ----

int InitScreen() {
  TTopen();
  if (switch_vars.UseMouse) MouseON();
  open_main_window();
  return 0;
}

void reader_register_keys() { set_key_binding_hook(KeyTable::reader, r_assignkey); }

void reader_open_screen() {
  reader_register_keys();
  cursor(0);
  if (switch_vars.right_margin > maxx) switch_vars.right_margin = maxx;
  if (switch_vars.right_margin < switch_vars.quote_right) {
    const int quote_len = string_vars.quotestr ? static_cast<int>(string_vars.quotestr->size()) : 0;
    switch_vars.quote_right = switch_vars.right_margin - quote_len;
  }
  WindowRec* previous = Wtop();
  if (WPopUp(42, 6, 10, cm[InfoBorder], cm[InfoNorm]) != nullptr) {
    WPutsCen(0, cm[InfoNorm], "Tumek/UNX Mail Reader");
    WPutsCen(2, cm[InfoBorder], "Version 4.00");
    WPutsCen(4, cm[InfoNorm], "Press a key to continue");
    GetKey();
    WClose(nullptr);
  }
  WCurr(previous);
  WClear(0, 0, maxx - 1, maxy - 1, cm[MainNorm]);
}

void reader_run() {
  RelayoutScope relayout(relayout_reader);
  BuildHotSpots();
  draw_status_bar();
  DrawHeader();
  RegisterKeyProc(CKey);
  // Counts for the first picker; the scan leaves every area closed.
  if (switch_vars.StartScan) al_scan_areas();
  for (;;) {
    if (newarea() < 0) break;
    reader_area_events();
    close_current_area();
  }
}

void reader_close_screen() {
  close_current_area();
  message = KillMsg(std::move(message));
  if (string_vars.home_dir) change_dir(*string_vars.home_dir);
  if (hMnScr != nullptr) WClose(hMnScr);
  hMnScr = nullptr;
  TTgotoxy(maxy - 1, 0);
  TTclose();
}

}  // namespace tumek
