// Connects the start-up and shut-down seams to the screen, the help viewer
// and the reader, and the reader's composing commands to their code.
#include "app/seams.h"
#include "compose/compose.h"
#include "compose/header_form.h"
#include "compose/maintmsg.h"
#include "compose/name_lookup.h"
#include "config/settings.h"
#include "editor/editor.h"
#include "help/help.h"
#include "lookup/userlist.h"
#include "lookup/vsevops.h"
#include "msgbase/fileio.h"
#include "msgtext/ask.h"
#include "msgtext/recovery.h"
#include "reader/display.h"
#include "reader/export.h"
#include "reader/hexdump.h"
#include "reader/identity.h"
#include "reader/msglist.h"
#include "reader/reader_loop.h"
#include "reader/allsearch.h"
#include "reader/search.h"
#include "reader/thread_view.h"
#include "reader/seams.h"
#include "reader/uudecode.h"
#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/win.h"
#include "config/colors.h"

namespace tumek {
namespace {

// The writer's questions shown as a choice box; its buttons report their ids.
int ask_with_choice_box(std::string_view title, std::string_view message,
                        const std::vector<std::string>& buttons) {
  const std::string t(title), m(message);
  auto text = [&](size_t i) { return i < buttons.size() ? buttons[i].c_str() : nullptr; };
  switch (ChoiceBox(t.c_str(), m.c_str(), text(0), text(1), text(2))) {
    case ID_B_ONE: return 0;
    case ID_B_TWO: return 1;
    case ID_B_THREE: return 2;
    default: return -1;
  }
}

// The editor's text on a way out that ends the program.
std::string keep_typed_text() {
  if (!editor_running()) return {};
  const std::string path = keep_editor_text();
  return path.empty() ? std::string("The message being written could not be saved.")
                      : "The message being written was saved in " + path;
}

void note_recovery_files() {
  const std::vector<std::string> files = FindRecoveryFiles();
  if (files.empty()) return;
  const std::string text = files.size() == 1 ? "A recovery file exists: " + files[0]
                                             : std::to_string(files.size()) + " recovery files exist in " + RecoveryDir();
  ChoiceBox("", text.c_str(), "  Ok  ", nullptr, nullptr);
}

// The notice while a base waits for another program's lock; Escape gives
// the wait up.
WindowRec* lock_notice = nullptr;
WindowRec* before_lock_notice = nullptr;

void show_lock_notice() {
  before_lock_notice = Wtop();
  lock_notice = WPopUp(44, 4, 24, cm[InputBorder], cm[InputNorm]);
  if (lock_notice != nullptr) {
    WWriteStr(1, 0, cm[InputNorm], "Waiting for the message base lock...");
    WWriteStr(1, 1, cm[InputNorm], "Esc gives up");
    TTFlush();
  }
}

void close_lock_notice() {
  if (lock_notice != nullptr) {
    WClose(lock_notice);
    WCurr(before_lock_notice);
  }
  lock_notice = nullptr;
}

void install_compose_seams() {
  reader_seams.newmsg = [] { reply_msg(MK_NEW); };
  reader_seams.reply = [] { reply_msg(MK_REPLY); };
  reader_seams.quote = [] { reply_msg(switch_vars.replyquote_mode); };
  reader_seams.reply_oarea = [] { reply_msg(switch_vars.replyotherarea_mode); };
  reader_seams.followup = [] { reply_msg(switch_vars.replyfollow_mode); };
  reader_seams.replyextra = [] { reply_msg(switch_vars.replyextra_mode); };
  reader_seams.change = change_msg;
  reader_seams.deletemsg = deletemsg;
  reader_seams.movemsg = movemsg;
  reader_seams.EditHeader = [] { return message ? EditHeader(*message) : 27; };
  editor_seams.EditHeader = EditHeader;
  editor_seams.ShowMsgHeader = [](const MessageRecord& msg) { ShowMsgHeader(&msg); };
  editor_seams.DrawScreen = [](const MessageRecord& msg) { DrawHeaderRows(&msg); };
  editor_seams.uudecode = uudecode_text;
}

// The user lists and the nodelist behind the header form's names and the
// system names of the message header.
void install_lookup_seams() {
  name_lookup_seams.lookup = lookup;
  name_lookup_seams.v7lookupnode = v7lookupnode;
  name_lookup_seams.v7lookup = v7lookup_listed;
  lookup_system_name = v7lookupsystem;
}

// The small utilities: identity menus, settings, help, uudecode, hex dump.
void install_utility_seams() {
  reader_seams.set_switch = set_switch;
  reader_seams.change_curr_addr = change_curr_addr;
  reader_seams.change_username = change_username;
  reader_seams.change_nodelist = change_nodelist;
  reader_seams.show_help = show_help;
  reader_seams.uudecode = uudecode_msg;
  reader_seams.hex_dump = hex_dump_msg;
}

}  // namespace

void install_reader_seams() {
  app_seams.open_screen = [] {
    reader_register_keys();
    editor_register_keys();
    InitScreen();
  };
  app_seams.show_title_box = reader_open_screen;
  app_seams.note_recovery_files = note_recovery_files;
  app_seams.keep_typed_text = keep_typed_text;
  lock_wait_seams = {show_lock_notice, [] { return !EscapeWaiting(); }, close_lock_notice};
  app_seams.open_help = [] {
    if (string_vars.help_file) HelpInit(*string_vars.help_file);
  };
  app_seams.run_reader = reader_run;
  // reader_close_screen saves and closes the open area itself.
  app_seams.close_open_area = nullptr;
  app_seams.close_screen = reader_close_screen;
  ask_choice = ask_with_choice_box;
  install_compose_seams();
  install_lookup_seams();
  install_utility_seams();
  reader_seams.search = run_search;
  reader_seams.hdrsearch = run_hdrsearch;
  reader_seams.spmail = run_spmail;
  reader_seams.pmail = run_pmail;
  reader_seams.do_list = do_list;
  reader_seams.thread_view = thread_view;
  reader_seams.allsearch = run_allsearch;
  reader_seams.allsearch_picker = run_allsearch_from_picker;
  reader_seams.allsearch_resume = resume_allsearch_in_picker;
  reader_seams.writetxt = writetxt;
}

}  // namespace tumek
