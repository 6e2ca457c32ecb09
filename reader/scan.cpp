// The two area scans.
#include "reader/scan.h"

#include <string>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/header_text.h"
#include "reader/reader_loop.h"
#include "reader/screen_api.h"

namespace tumek {

namespace {

std::string cut40(const std::string& text) { return text.substr(0, TextFit(text, 40)); }

void show_progress(const MsgArea& a, bool on_status_line) {
  if (on_status_line) {
    WPutsn(21, maxy - 1, maxx - 16, cm[MainInfo], "Scanning:");
    WWriteStr(31, maxy - 1, cm[MainInfo], cut40(a.description));
  } else {
    SendMsgWnd(cut40(a.description), 1);
  }
}

// Opens and closes every area in list order, each with its own identity,
// recording its counts; stops at Escape. The area scanned last stays
// current; the identity in force before (perhaps one the user chose) is put
// back.
void scan_all(bool on_status_line) {
  const AreaIdentity before = current_identity();
  for (size_t i = 0; i < arealist.size(); ++i) {
    switch_vars.current_area = static_cast<int>(i);
    MsgArea& a = arealist[i];
    show_progress(a, on_status_line);
    if (EscapeWaiting()) break;
    use_area_identity(a);
    a.msg_count = BaseOf(a).AreaScan(a);
  }
  restore_identity(before);
}

bool open_scan_window() {
  return OpenMsgWnd(50, 6, " Scanning areas for new messages ", "Press Esc to stop", 0, 0) != 0;
}

}  // namespace

void scan_areas() {
  const int remembered = switch_vars.current_area;
  const bool on_status_line = switch_vars.StatBar != 0;
  if (!on_status_line && !open_scan_window()) return;
  close_current_area();
  scan_all(on_status_line);
  if (!on_status_line) CloseMsgWnd();
  switch_vars.areas_scanned = 1;
  switch_vars.current_area = remembered;
  if (arealist.empty()) return;
  MsgArea& a = CurArea();
  a.msg_count = BaseOf(a).AreaOpen(a);
  if (on_status_line) {
    // The progress text is gone; the status line is whole again.
    WPutsn(0, maxy - 1, maxx, cm[MainInfo], status_bar_text(maxx, help_key_hint()));
    if (!switch_vars.DMore) {
      WPutsn(19, maxy - 1, 18, cm[MainInfo], counter_status(a.curr_msg, a.msg_count, true));
    }
  }
}

void area_scan() { scan_areas(); }

void al_scan_areas() {
  const int remembered = switch_vars.current_area;
  if (!open_scan_window()) return;
  close_current_area();
  scan_all(false);
  CloseMsgWnd();
  switch_vars.areas_scanned = 1;
  switch_vars.current_area = remembered;
}

void arealist_area_scan() { al_scan_areas(); }

}  // namespace tumek
