// The message list and its marks.
#include "reader/msglist.h"

#include <algorithm>
#include <cstdio>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/bmg.h"
#include "core/utf8.h"
#include "help/help.h"
#include "msgbase/msgrec.h"
#include "msgtext/readmail.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/delete.h"
#include "reader/screen_api.h"
#include "screen/keydecode.h"

namespace tumek {

namespace {

// What a row keeps of the decoded names and subject: their columns at the
// most (a character of several bytes is never cut).
constexpr int kNameColumns = 36, kSubjectColumns = 72;

// TextFit's result serves as the byte length of the cut, so the limit counts columns while substr
// counts bytes. An absent name or subject gives an empty string.
std::string columns_of(const std::optional<std::string>& text, int columns) {
  if (!text) return {};
  return text->substr(0, TextFit(*text, columns));
}

// Kept outside ListView, so the column choice made with Alt-S still holds the next time the list
// is opened.
int long_subj = 0;
bool in_list = false;
// Counted before the read, so a header that cannot be read counts too.
uint64_t headers_read = 0;

// Base numbers of the marked messages, the latest mark first.
std::vector<uint32_t> marks;

// Does not look for duplicates; toggle_mark calls it only for a row whose entry is unmarked.
void AddMlist(uint32_t uid) { marks.insert(marks.begin(), uid); }
void MLkill(uint32_t uid) {
  auto it = std::find(marks.begin(), marks.end(), uid);
  if (it != marks.end()) marks.erase(it);
}
bool MLselected(uint32_t uid) { return std::find(marks.begin(), marks.end(), uid) != marks.end(); }
void KillMlist() { marks.clear(); }

// The list window's geometry: rows 1 .. last_row() hold messages.
int last_row() { return maxy - 4; }
// With maxy 25 the last row is 21, which gives 21 message rows; a very low screen gives 0, not a
// negative size.
int row_count() { return std::max(last_row(), 0); }

// The entry is emptied first, so a message that cannot be read leaves msgn 0. showit then draws a
// blank row and toggle_mark ignores it.
void getheader(uint32_t n, ListEntry& entry) {
  entry = ListEntry{};
  ++headers_read;
  MessagePtr header = CurBase().ReadHeader(n, RD_LIST);
  if (!header) return;
  // Decoding comes before the cuts below, because columns can be counted only in the decoded text.
  DecodeListHeader(*header);
  // Looked up by uid on each read, so a mark shows again when its row scrolls off the screen and
  // comes back.
  entry.marked = MLselected(header->msgnum) ? 1 : 0;
  entry.msgn = n;
  entry.uid = header->msgnum;
  entry.to_name = columns_of(header->to_name, kNameColumns);
  entry.from_name = columns_of(header->from_name, kNameColumns);
  entry.subject = columns_of(header->subject, kSubjectColumns);
  entry.to_net = header->to_addr.net;
  entry.to_node = header->to_addr.node;
  entry.from_net = header->from_addr.net;
  entry.from_node = header->from_addr.node;
  header = KillMsg(std::move(header));
}

// Tells whether the user sent or receives the message; showit colours such rows differently.
// Without a configured user name no row counts as own.
bool is_own(const ListEntry& entry) {
  if (!string_vars.username) return false;
  const std::string& me = *string_vars.username;
  return same_ignoring_case(entry.to_name, me) || same_ignoring_case(entry.from_name, me);
}

void showit(const ListEntry& entry, int row, bool highlight) {
  const int width = maxx - 2;
  // A row without a message is drawn blank in the normal colour even under the bar.
  if (entry.msgn == 0) {
    WPutsn(1, row, width, cm[ListNorm], "");
    return;
  }
  const int attr = highlight ? cm[ListSelect] : is_own(entry) ? cm[ListInfo] : cm[ListNorm];
  WPutsn(1, row, width, attr, list_row_text(entry, long_subj != 0, switch_vars.RealMsgN != 0, width));
}

// The titles stand over the columns of list_row_text, which starts at column 1: five digits, a
// blank and the mark put the sender at 8, and 15 columns plus a blank put the next field at 24 and
// the one after it at 40.
void draw_frame() {
  WBox(0, 0, maxx - 1, maxy - 3, cm[ListBdr], WND_SINGLE);
  WWriteStr(3, 0, cm[ListTitle], "Msg");
  WWriteStr(8, 0, cm[ListTitle], "From");
  // Without the recipient column the subject starts where it stood.
  if (long_subj) {
    WWriteStr(24, 0, cm[ListTitle], "Subject");
  } else {
    WWriteStr(24, 0, cm[ListTitle], "To");
    WWriteStr(40, 0, cm[ListTitle], "Subject");
  }
}

// Reads and draws the rows from `row` down, starting with message n.
void update(std::vector<ListEntry>& entries, uint32_t n, int row) {
  const uint32_t count = CurArea().msg_count;
  for (; n >= 1 && n <= count && row <= last_row(); ++n, ++row) {
    ListEntry& e = entries[static_cast<size_t>(row - 1)];
    getheader(n, e);
    showit(e, row, false);
  }
  // Rows past the last message lose their old entry as well as their text, so current() cannot
  // return a message that is no longer shown there.
  for (; row <= last_row(); ++row) {
    entries[static_cast<size_t>(row - 1)] = ListEntry{};
    WClear(1, row, maxx - 2, row, cm[ListNorm]);
  }
}

void report_not_deleted(uint32_t n) {
  char text[80];
  std::snprintf(text, sizeof text, "Message %lu could not be deleted", static_cast<unsigned long>(n));
  ChoiceBox(" Error ", text, "  Ok  ", nullptr, nullptr);
}

// Deletes the marked messages, or the highlighted one without marks; gives
// the message to highlight afterwards. A message that could not be deleted
// is reported, keeps its mark and ends the deleting.
uint32_t DeleteMsgs(uint32_t h) {
  if (!confirm("Erase message?")) return h;
  // Confirm is 0 while the messages go and is put back below; both branches run on to that line,
  // also after a failed delete.
  const int32_t saved_confirm = switch_vars.Confirm;
  switch_vars.Confirm = 0;
  MsgArea& a = CurArea();
  if (marks.empty()) {
    a.curr_msg = h;
    if (!delete_message(h)) report_not_deleted(h);
  } else {
    uint32_t after = 0;
    // The loop works on a copy because MLkill erases from marks while it runs.
    const std::vector<uint32_t> order = marks;
    for (uint32_t uid : order) {
      // Positions can shift with each deletion, so every uid is turned into a position just before
      // its own delete. A uid without a position is skipped.
      const uint32_t n = CurBase().UidToMsgn(uid);
      if (n == 0) continue;
      a.curr_msg = n;
      if (!delete_message(n)) {
        report_not_deleted(n);
        break;
      }
      MLkill(uid);
      // Only the first deletion that is not at position 1 sets this: if message 7 goes first, the
      // bar will go to 6, whatever is deleted after it. If it stays 0, h is kept.
      if (after == 0 && n > 1) after = n - 1;
    }
    if (after != 0) h = after;
    a.curr_msg = h;
  }
  switch_vars.Confirm = saved_confirm;
  return h;
}

// The bar's message and row, and what the keys do to them.
struct ListView {
  // One entry for each screen row, the entry of row r at index r - 1. The message h is the one on
  // `row`, and every movement has to keep the two in step.
  std::vector<ListEntry> entries;
  uint32_t h = 1;
  int row = 1;

  ListEntry& current() { return entries[static_cast<size_t>(row - 1)]; }

  // Puts message h on the top row and reads the headers of all visible rows again.
  void redraw() {
    row = 1;
    update(entries, h, 1);
  }

  // Takes the bar off the old row only; run_list highlights the new one at the start of its next
  // pass. Inside the page no header is read.
  void down() {
    if (h >= CurArea().msg_count) return;
    showit(current(), row, false);
    ++h;
    if (row < last_row()) {
      ++row;
      return;
    }
    WScroll(1, 1, maxx - 2, last_row(), 1);
    // The cached entries move with the scrolled screen. The former top entry lands in the last
    // slot, where getheader overwrites it, so a scroll costs one header read.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    getheader(h, current());
    showit(current(), row, false);
  }

  void up() {
    if (h <= 1) return;
    showit(current(), row, false);
    --h;
    if (row > 1) {
      --row;
      return;
    }
    WScroll(1, 1, maxx - 2, last_row(), 0);
    // The mirror of down(): the last entry wraps round to the front and is replaced by the message
    // scrolled in.
    std::rotate(entries.rbegin(), entries.rbegin() + 1, entries.rend());
    getheader(h, current());
    showit(current(), row, false);
  }

  void toggle_mark() {
    ListEntry& e = current();
    if (e.msgn == 0) return;
    if (e.marked) {
      MLkill(e.uid);
      e.marked = 0;
    } else {
      AddMlist(e.uid);
      e.marked = 1;
    }
    showit(e, row, false);
    // Moving on lets repeated Space mark consecutive messages. On the last message down() returns
    // at once and the bar stays.
    down();
  }

  void page_up() {
    // Below the top row the bar first goes to the top of the same page; only from there does it go
    // back a page. With maxy 25, h 30 on row 6 goes to 25, and the next press to 5. The comparison
    // below keeps the unsigned h from wrapping under 1.
    const uint32_t by = row == 1 ? static_cast<uint32_t>(std::max(maxy - 5, 1)) : static_cast<uint32_t>(row - 1);
    h = h > by ? h - by : 1;
    redraw();
  }

  void page_down() {
    const uint32_t count = CurArea().msg_count;
    // The message on the last row becomes the top one: with 21 rows, h 30 on row 6 gives 45, or
    // the last message if there are fewer.
    h = std::min(h + static_cast<uint32_t>(last_row() - row), std::max(count, uint32_t{1}));
    redraw();
  }

  // The highlighted message may not lie beyond the area's end.
  void clamp_to_area() {
    const MsgArea& a = CurArea();
    // The two counts can differ, so the smaller one limits the bar; an empty area gives 1.
    h = std::min(h, std::min(a.count_at_open, a.msg_count));
    if (h == 0) h = 1;
  }
};

// A new screen size: the rows follow it; the bar keeps its message and,
// as far as the rows allow, its row.
void relayout_list(void* context) {
  auto& v = *static_cast<ListView*>(context);
  v.row = std::clamp(v.row, 1, std::max(last_row(), 1));
  // At least one entry is kept, as current() indexes the vector even when the screen has no room
  // for rows.
  v.entries.assign(static_cast<size_t>(std::max(row_count(), 1)), ListEntry{});
  WClear(0, 0, maxx - 1, maxy - 3, cm[ListNorm]);
  draw_frame();
  // The top message is h less the rows above the bar. If that would fall before message 1, the
  // list starts at 1 and the bar moves up: h 3 on row 5 becomes row 3.
  const uint32_t first = v.h > uint32_t(v.row - 1) ? v.h - uint32_t(v.row - 1) : 1;
  v.row = int(v.h - first) + 1;
  update(v.entries, first, 1);
}

// Runs the keys of the list until it is left; true when Enter picked h.
bool run_list(ListView& v) {
  RelayoutScope relayout(relayout_list, &v);
  for (;;) {
    const MsgArea& a = CurArea();
    // Checked on each pass because Del can empty the area while the list is open.
    if (a.msg_count == 0) return false;
    showit(v.current(), v.row, true);
    EventRec ev{};
    MnuGetMsg(&ev, CW != nullptr ? CW->id : 0);
    if (ev.kind != EVENT_KEY) continue;
    switch (ev.code) {
      case kKeyEnter: return true;
      case kKeyEscape:
      case kKeyAltX: return false;
      case ' ': v.toggle_mark(); break;
      case kKeyUp: v.up(); break;
      case kKeyDown: v.down(); break;
      case kKeyPgUp: v.page_up(); break;
      case kKeyPgDn: v.page_down(); break;
      case kKeyHome:
        v.h = std::max(a.lowest, uint32_t{1});
        v.clamp_to_area();
        v.redraw();
        break;
      case kKeyEnd:
        // The last message then stands on the top row with blank rows below it.
        v.h = a.count_at_open;
        v.clamp_to_area();
        v.redraw();
        break;
      case kKeyDel:
        v.h = DeleteMsgs(v.h);
        v.clamp_to_area();
        v.redraw();
        break;
      case rkey::AltS:
        long_subj = !long_subj;
        // The titles depend on long_subj too, so the frame is drawn again along with the rows.
        draw_frame();
        v.redraw();
        break;
      case rkey::AltA: v.redraw(); break;
      case rkey::F1:
      case rkey::AltH:
        if (string_vars.help_file) DoHelp(kHelpList);
        break;
      default: break;
    }
  }
}

// The index is tested first, as CurArea() may only be used with a valid one.
bool have_open_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size() &&
         CurArea().status != 0;
}

}  // namespace

std::string list_row_text(const ListEntry& entry, bool long_subj_on, bool real_numbers, int width) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%5lu %c", static_cast<unsigned long>(real_numbers ? entry.uid : entry.msgn),
                entry.marked ? '+' : ' ');
  // Columns, not bytes: a name may hold characters of several bytes.
  std::string row = prefix + TextField(entry.from_name, 15) + " ";
  // At a width of 78 the number, mark and sender take 23 columns and the recipient 16 more, so the
  // subject gets 39 columns, or 55 without the recipient.
  if (!long_subj_on) row += TextField(entry.to_name, 15) + " ";
  row += entry.subject;
  return TextField(row, std::max(width, 0));
}

uint64_t list_headers_read() { return headers_read; }

void do_list() {
  // in_list keeps a second list from starting inside the first, which would clear the shared
  // marks. Smaller screens have no room for the frame and its titles.
  if (in_list || !have_open_area() || maxy < 6 || maxx < 20) return;
  in_list = true;
  WindowRec* previous = Wtop();
  WindowRec* window = WndOpen(0, 1, maxx - 1, maxy - 2, WND_NOFRAME | WND_NOSAVE, cm[ListBdr], cm[ListNorm]);
  if (window == nullptr) {
    in_list = false;
    return;
  }
  message = KillMsg(std::move(message));
  KillMlist();
  draw_frame();
  ListView view;
  view.entries.resize(static_cast<size_t>(row_count()));
  // A current message of 0 becomes 1, and one past the end becomes the last.
  view.h = std::clamp(CurArea().curr_msg, uint32_t{1}, std::max(CurArea().msg_count, uint32_t{1}));
  view.redraw();
  // Only Enter stores the bar's message here; on Escape curr_msg stays as it is, including where
  // DeleteMsgs has put it.
  if (run_list(view)) CurArea().curr_msg = view.h;
  in_list = false;
  KillMlist();
  WClose(window);
  WCurr(previous);
}

}  // namespace tumek
