// The editor run: set-up, the key loop, the cutting of unused quoted text at
// the end, and the fatal-error path that keeps the user's text.
#include "editor/editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/colors.h"
#include "config/settings.h"
#include "editor/edstate.h"
#include "msgtext/recovery.h"
#include "msgtext/reflow.h"
#include "screen/ansi.h"
#include "screen/events.h"
#include "screen/win.h"

namespace tumek {
namespace {

bool own_text(const TextLine& line) {
  return !isquote(line.text) && !line.text.empty() && line.text.front() != '\n' &&
         !(line.flags & LINE_TEMPLATE);
}

// Cuts quoted text after the user's last own line; the template's closing
// lines stay.
void chop_quote() {
  TextLine* candidate = ed.msgtop;
  for (TextLine* line = ed.msgtop; line != nullptr; line = line->next)
    if (own_text(*line)) candidate = line;
  if (candidate == ed.msgtop || candidate->next == nullptr) return;
  TextLine* keep = candidate->next;
  while (keep != nullptr && !(keep->flags & LINE_TEMPLATE)) keep = keep->next;
  TextLine* cut = candidate->next;
  if (cut == keep) return;  // the template follows the own text at once
  candidate->next = keep;
  if (keep != nullptr) {
    keep->prev->next = nullptr;
    keep->prev = candidate;
  }
  cut->prev = nullptr;
  clearbuffer(cut);
}

// The editor's screen follows the terminal: the rows around the text, the
// text area's last row, and the text around the cursor drawn again (the
// right margin follows the width by itself).
void relayout_editor(void*) {
  UnmarkLineBuf();
  if (editor_seams.DrawScreen && ed.messg) editor_seams.DrawScreen(*ed.messg);
  ed.ed_maxy = maxy - 7;
  ed.y = std::clamp(ed.y, ed.ed_miny, ed.ed_maxy);
  RedrawText();
  SetLineBuf();
  ShowInsert();
  UpdateXY();
  GotoXY(ed.x, ed.y);
}

void run_keys() {
  RelayoutScope relayout(relayout_editor);
  while (ed.done == 0) {
    UpdateMem();
    UpdateXY();
    GotoXY(ed.x, ed.y);
    EventRec ev{};
    MnuGetMsg(&ev, ed.window ? ed.window->id : 0);
    if (ev.kind != EVENT_KEY) continue;
    dispatch_key(ev.code);
  }
}

}  // namespace

int editmsg(MessageRecord& msg, int chop) {
  ed.window = Wtop();
  ed.x = ed.y = ed.currline = 1;
  ed.edminy = 5;
  ed.ed_miny = 1;
  ed.ed_maxy = maxy - 7;
  ed.messg = &msg;
  if (ed.insert) ShowInsert();
  if (msg.text == nullptr) msg.text = new TextLine{"\n", 0, nullptr, nullptr};
  ed.current = ed.msgtop = msg.text;
  const bool force_cr = switch_vars.EditCROnly != 0;
  const int32_t saved_show_cr = switch_vars.ShowCR;
  if (force_cr) switch_vars.ShowCR = 1;

  SetLineBuf();
  RedrawPage(ed.msgtop, 1);
  ed.done = 0;
  cursor(1);
  GotoXY(ed.x, ed.y);
  run_keys();

  msg.text = ed.msgtop;
  if (chop && switch_vars.ChopQuote) chop_quote();
  if (ed.insert) WWriteStr(maxx - 5, 5, cm[MainDivide], "---");
  if (force_cr) switch_vars.ShowCR = saved_show_cr;
  ed.blocking = 0;
  cursor(0);
  const int result = ed.done;
  ed.messg = nullptr;
  ed.current = ed.msgtop = nullptr;
  ed.line_buf.clear();
  return result;
}

std::string save_recovery_file(const std::string& dir) {
  if (ed.msgtop == nullptr) return {};
  std::string text;
  for (const TextLine* line = ed.msgtop; line != nullptr; line = line->next) {
    text += line == ed.current ? ed.line_buf : line->text;
    if (text.empty() || text.back() != '\n') text += '\n';
  }
  return SaveRecoveryText(text, dir);
}

bool editor_running() { return ed.msgtop != nullptr; }

std::string keep_editor_text() { return save_recovery_file(RecoveryDir()); }

void ed_error(const char* function, const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const std::string saved = keep_editor_text();
  TTRestoreNow();
  std::fprintf(stderr, "\nError! function %s: %s", function, message);
  if (!saved.empty()) {
    std::fprintf(stderr, "\nThe message being written was saved in %s\n", saved.c_str());
  } else if (ed.msgtop != nullptr) {
    std::fputs("\nThe message being written could not be saved.\n", stderr);
  }
  std::exit(-1);
}

}  // namespace tumek
