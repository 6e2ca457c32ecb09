// Area switching, the jump dialog and the reply-link choice.
#include "reader/area_switch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgtext/msgid_index.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/navigation.h"
#include "reader/picker.h"
#include "reader/screen_api.h"

namespace tumek {

namespace {

bool have_area() {
  return switch_vars.current_area >= 0 &&
         static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// Asks what to do about an area that does not open: 0 retry, 1 another area,
// 2 give up. The base's reason, when it gave one, follows the text.
int ask_open_error() {
  std::string text = "Error opening area;";
  if (const std::string reason = AreaOpenError(); !reason.empty()) text += " " + reason.substr(0, 50);
  const int r = ChoiceBox(" Error ", text.c_str(), "Retry", "New area", "Cancel");
  if (r == 998) return 1;
  if (r == 997) return 2;
  return 0;
}

// Areas whose last-read trouble the user has been told of.
std::vector<bool> lastread_told;

void report_lastread(int saved, const MsgArea& a) {
  // Leaving on a signal there may be no terminal to answer.
  if (saved == kLastReadSaved || TTLeavingSignal() != 0 || hMnScr == nullptr) return;
  const auto index = static_cast<size_t>(switch_vars.current_area);
  if (lastread_told.size() < arealist.size()) lastread_told.resize(arealist.size());
  if (lastread_told[index]) return;
  lastread_told[index] = true;
  const std::string& whole = a.tag.empty() ? a.description : a.tag;
  const std::string name = whole.substr(0, TextFit(whole, 30));
  const std::string text = saved == kLastReadEarlier
                               ? "Last-read of " + name + " kept earlier: numbers above 65535"
                               : "Cannot save the last-read position of " + name;
  ChoiceBox(" Error ", text.c_str(), "  Ok  ", nullptr, nullptr);
}

// The stored numbers of the current area's positions when it was opened:
// an area left as it was found needs no save (a save costs a flush to the
// disk, and a scan for personal mail passes through every area). Stored
// numbers, not positions: a delete renumbers the positions after it.
struct OpenedAt {
  int area = -1;
  uint32_t curr = 0, last = 0;
};
OpenedAt opened_at;

// Where open_next_area_at asked the next opening to start.
struct OpenAt {
  int area = -1;
  uint32_t uid = 0;
};
OpenAt open_at;

void take_open_at(MsgArea& a) {
  const OpenAt wanted = std::exchange(open_at, OpenAt{});
  if (wanted.area != switch_vars.current_area || !a.status) return;
  if (const uint32_t n = BaseOf(a).UidToMsgn(wanted.uid)) a.curr_msg = n;
}

OpenedAt positions_of(const MsgArea& a) {
  const MsgBaseOps& base = BaseOf(a);
  return OpenedAt{switch_vars.current_area, base.MsgnToUid(a.curr_msg), base.MsgnToUid(a.lastread_msg)};
}

// The message number of stored number `uid` after a rescan, or of the
// first message after it when it went away.
uint32_t position_of(const MsgBaseOps& base, uint32_t uid, uint32_t count) {
  if (uint32_t n = base.UidToMsgn(uid)) return n;
  for (uint32_t n = 1; n <= count; ++n) {
    if (base.MsgnToUid(n) > uid) return n;
  }
  return count;
}

}  // namespace

void close_current_area() {
  if (!have_area()) return;
  MsgArea& a = CurArea();
  if (!a.status) return;
  highest();
  OpenedAt now = positions_of(a);
  // An area nothing had been read in, left on the message it opened at, is
  // left as it was found: it still has nothing read, and no file is written.
  if (opened_at.area == now.area && opened_at.last == 0 && opened_at.curr == now.curr) {
    a.lastread_msg = 0;
    now.last = 0;
  }
  const bool unchanged = opened_at.area == now.area && opened_at.curr == now.curr && opened_at.last == now.last;
  opened_at = OpenedAt{};
  ForgetMsgidIndex();
  const int saved = unchanged ? kLastReadSaved : BaseOf(a).AreaSetLast(a);
  BaseOf(a).AreaClose();
  report_lastread(saved, a);
}

bool rescan_area() {
  if (!have_area() || !CurArea().status) return false;
  MsgArea& a = CurArea();
  const MsgBaseOps& base = BaseOf(a);
  const uint32_t count = a.msg_count, at_open = a.count_at_open;
  const uint32_t curr = base.MsgnToUid(a.curr_msg), last = base.MsgnToUid(a.lastread_msg);
  std::vector<uint32_t> before;
  for (uint32_t n = 1; n <= count; ++n) before.push_back(base.MsgnToUid(n));
  // Opening again reads the last-read file; the position in hand stands.
  a.msg_count = base.AreaOpen(a);
  a.count_at_open = at_open;
  bool changed = a.msg_count != count;
  for (uint32_t n = 1; !changed && n <= count; ++n) changed = base.MsgnToUid(n) != before[n - 1];
  if (changed) {
    // A tosser may have given the numbers to other messages.
    message = KillMsg(std::move(message));
    ForgetMsgidIndex();
  }
  if (!a.status || a.msg_count == 0) {
    a.curr_msg = a.lastread_msg = 0;
    return changed;
  }
  a.curr_msg = curr != 0 ? std::min(position_of(base, curr, a.msg_count), a.msg_count) : 1;
  a.lastread_msg = last != 0 ? std::min(position_of(base, last, a.msg_count), a.msg_count) : 0;
  return changed;
}

void set_area(int index) {
  close_current_area();
  message = KillMsg(std::move(message));
  if (index < 0 || static_cast<size_t>(index) >= arealist.size()) return;
  switch_vars.current_area = index;
  while (!CurArea().status) {
    MsgArea& a = CurArea();
    // The base reads the last-read data named by the area's own identity.
    use_area_identity(a);
    a.msg_count = BaseOf(a).AreaOpen(a);
    if (a.status) {
      opened_at = positions_of(a);
      take_open_at(a);
      break;
    }
    const int choice = ask_open_error();
    if (choice == 2) break;
    if (choice == 1) switch_vars.current_area = selectarea("Pick New Area");
  }
  // An area that opened with damage shows what can be read, and says so.
  if (have_area() && CurArea().status && hMnScr != nullptr) {
    if (const std::string reason = AreaOpenError(); !reason.empty()) {
      ChoiceBox(" Warning ", reason.substr(0, 60).c_str(), "  Ok  ", nullptr, nullptr);
    }
  }
  ShowNewArea();
}

void use_area_identity(const MsgArea& a) {
  const size_t u = static_cast<size_t>(std::clamp(a.user_index, 0, kUserSlots - 1));
  const UserEntry& user = user_list[u];
  string_vars.username = user.name;
  switch_vars.user_offset = user.offset;
  // An identity without its own lastread name shares the first identity's
  // (absent: the base's default name), whichever area was entered before.
  string_vars.lastread_file = user.lastread_name ? user.lastread_name : user_list[0].lastread_name;
  if (!templates.empty()) {
    const size_t t = static_cast<size_t>(
        std::clamp(a.template_index, 0, static_cast<int>(templates.size()) - 1));
    string_vars.template_file = templates[t];
  } else {
    string_vars.template_file.reset();
  }
}

AreaIdentity current_identity() {
  return {string_vars.username, switch_vars.user_offset, string_vars.lastread_file,
          string_vars.template_file};
}

void restore_identity(const AreaIdentity& id) {
  string_vars.username = id.username;
  switch_vars.user_offset = id.user_offset;
  string_vars.lastread_file = id.lastread_file;
  string_vars.template_file = id.template_file;
}

void SetupArea() {
  if (!have_area()) return;
  const MsgArea& a = CurArea();
  lastfound = 0;
  direction = 0;
  back = root = areastart = a.curr_msg;
  use_area_identity(a);
}

int newarea() {
  const int r = mainArea();
  if (r < 0) return r;
  close_current_area();
  set_area(r);
  SetupArea();
  return r;
}

void next_area() {
  if (arealist.size() < 2) return;
  set_area(neighbour_area(switch_vars.current_area, 1, switch_vars.areas_scanned != 0));
  SetupArea();
}

void prev_area() {
  if (arealist.size() < 2) return;
  set_area(neighbour_area(switch_vars.current_area, -1, switch_vars.areas_scanned != 0));
  SetupArea();
}

void pm_next_area() {
  if (arealist.size() < 2) return;
  set_area(neighbour_area(switch_vars.current_area, 1, false));
  SetupArea();
}

bool confirm(std::string_view question) {
  if (!switch_vars.Confirm) return true;
  return ChoiceBox("", std::string(question).c_str(), "Yes", "No", nullptr) == 999;
}

void gotomsg(uint32_t number) {
  if (!have_area()) return;
  WindowRec* previous = Wtop();
  WindowRec* box = WPopUp(30, 6, 24, cm[InputBorder], cm[InputNorm]);
  uint32_t result = CurArea().curr_msg;
  if (box != nullptr) {
    WTitle(" Jump to Message ", cm[InputNorm]);
    WWriteStr(1, 1, cm[InputNorm], "Message #?");
    std::string field = number != 0 ? std::to_string(number % 1000000) : std::string();
    int pos = static_cast<int>(field.size());
    bool draw = true;
    for (;;) {
      EventRec ev{};
      const int key = WGetLine(17, 1, 6, field, cm[InputEdit], &pos, 0, 0, draw ? 1 : 0, &ev);
      draw = false;
      if (ev.kind != EVENT_KEY) continue;
      if (key != rkey::Enter) break;  // Escape and other keys keep the current message
      const std::optional<uint32_t> target = jump_target(field, CurArea().msg_count);
      if (!target) continue;
      if (*target != 0) result = *target;
      break;
    }
    WClose(box);
    WCurr(previous);
  }
  CurArea().curr_msg = result;
  highest();
}

void gotomsg0() { gotomsg(0); }

void open_next_area_at(int index, uint32_t uid) { open_at = OpenAt{index, uid}; }

void link_to() {
  if (!have_area() || !message) return;
  const std::vector<uint32_t> links = answers_of(*message, CurArea().curr_msg);
  if (links.empty()) return;
  if (links.size() == 1) {
    jump_along_link(links[0]);
    return;
  }
  std::vector<std::string> texts;
  for (uint32_t n : links) {
    MessagePtr hdr = CurBase().ReadHeader(n, RD_HEADER_ONLY);
    if (!hdr) continue;
    texts.push_back(link_choice_text(n, hdr->from_name));
    hdr = KillMsg(std::move(hdr));
  }
  if (texts.empty()) return;
  const int rows = static_cast<int>(texts.size());
  const int chosen = DoMenu(maxx - 43, 9, maxx - 6, 8 + rows, texts, 0, 8, "");
  if (chosen >= 0 && chosen < rows) {
    jump_along_link(link_choice_number(texts[static_cast<size_t>(chosen)]));
  }
}

}  // namespace tumek
