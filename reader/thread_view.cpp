// The thread view window and its keys.
#include "reader/thread_view.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/bmg.h"
#include "core/date.h"
#include "core/strextra.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgtext/msgid_index.h"
#include "msgtext/readmail.h"
#include "reader/commands.h"
#include "reader/navigation.h"
#include "reader/screen_api.h"
#include "screen/keydecode.h"

namespace tumek {

namespace {

constexpr char kNotHere[] = "(not in this area)";
constexpr int kFromColumns = 20;
constexpr int kDateColumns = 9;  // "01 Jan 96"

// The subject without the "Re:" marks of answers before it.
std::string_view without_re(std::string_view s) {
  // Each pass drops blanks and one mark, so "Re: RE:Lunch " ends as "Lunch". The result is a view
  // into the caller's string and must not outlive it.
  for (;;) {
    s = striplwhite(s);
    if (s.size() >= 3 && (s[0] == 'R' || s[0] == 'r') && (s[1] == 'E' || s[1] == 'e') && s[2] == ':') {
      s.remove_prefix(3);
      continue;
    }
    return striptwhite(s);
  }
}

bool have_open_area() {
  // The index is checked first, because CurArea() is only meaningful for an area that is in the
  // list.
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size() &&
         CurArea().status != 0;
}

// The rows, their headers read when first shown, and the bar.
struct ThreadView {
  // The vectors of this struct run parallel: one index means the same row in each of them.
  std::vector<ThreadRow> rows;
  std::vector<int> parent_row;  // -1 for none
  // An entry stays empty until info_of() needs it, so opening a long thread does not read every
  // header.
  std::vector<std::optional<ThreadRowInfo>> info;
  int sel = 0;  // selected row
  int top = 0;  // row at the top of the window

  static int page() { return std::max(maxy - 4, 1); }

  // Row i's header, read with those of the rows above it it answers: a
  // row's subject is compared with its parent's.
  const ThreadRowInfo* info_of(int i) {
    if (i < 0 || rows[static_cast<size_t>(i)].uid == 0) return nullptr;
    std::vector<int> unread_chain;
    // The climb stops at the first ancestor already read, whose own ancestors were read before it.
    // A loop instead of recursion keeps long chains off the call stack.
    for (int j = i; j >= 0 && !info[static_cast<size_t>(j)]; j = parent_row[static_cast<size_t>(j)])
      unread_chain.push_back(j);
    // The topmost row comes first, since read_info() needs the parent's entry in full_subject to
    // be filled.
    for (auto j = unread_chain.rbegin(); j != unread_chain.rend(); ++j) info[static_cast<size_t>(*j)] = read_info(*j);
    return &*info[static_cast<size_t>(i)];
  }

  ThreadRowInfo read_info(int i) {
    ThreadRowInfo r;
    const MsgBaseOps& base = CurBase();
    const uint32_t n = base.UidToMsgn(rows[static_cast<size_t>(i)].uid);
    MessagePtr h = n != 0 ? base.ReadHeader(n, RD_LIST) : nullptr;
    // The blank result is stored like any other, so a header that cannot be read is not tried
    // again at each redraw.
    if (!h) return r;
    DecodeListHeader(*h);
    // lastread_msg is compared with the message number n, not with the stored number kept in the
    // row.
    r.unread = n > CurArea().lastread_msg;
    r.to_user = h->to_name && string_vars.username && same_ignoring_case(*h->to_name, *string_vars.username);
    r.from = h->from_name.value_or("");
    r.from = r.from.substr(0, TextFit(r.from, kFromColumns));
    const std::string subject = h->subject.value_or("");
    const int up = parent_row[static_cast<size_t>(i)];
    // The comparison takes the parent's whole subject, because the one it shows may be empty.
    // Under "Lunch" and "Re: Lunch", a third "Re: Lunch" is therefore still recognised as a
    // repeat.
    r.subject = shown_subject(subject, up >= 0 ? &full_subject[static_cast<size_t>(up)] : nullptr);
    full_subject[static_cast<size_t>(i)] = subject;
    r.date = h->date_written;
    return r;
  }

  // The subjects of the rows read, whole, for their answers' comparison.
  std::vector<std::string> full_subject;

  void draw_row(int i) {
    const int y = i - top + 1;
    if (y < 1 || y > page()) return;
    const ThreadRow& row = rows[static_cast<size_t>(i)];
    const ThreadRowInfo* inf = info_of(i);
    // The bar's colour wins over the colour for mail to the user, which keeps its '>' mark in the
    // text.
    const int attr = i == sel ? cm[ListSelect] : (inf && inf->to_user) ? cm[ListInfo] : cm[ListNorm];
    WPutsn(1, y, maxx - 2, attr, thread_row_text(row, inf, maxx - 2));
  }

  void draw() {
    for (int y = 1; y <= page(); ++y) {
      const int i = top + y - 1;
      if (i < static_cast<int>(rows.size())) draw_row(i);
      else WPutsn(1, y, maxx - 2, cm[ListNorm], "");
    }
  }

  void frame() {
    WBox(0, 0, maxx - 1, maxy - 3, cm[ListBdr], WND_SINGLE);
    WWriteStr(3, 0, cm[ListTitle], " Thread ");
  }

  // Moves the bar to row i, scrolling as needed.
  void select(int i) {
    const int last = static_cast<int>(rows.size()) - 1;
    // Callers may pass a row outside the list, as the paging keys do; the bar then stops at the
    // first or last row.
    i = std::clamp(i, 0, std::max(last, 0));
    const int old = sel;
    sel = i;
    if (sel < top || sel >= top + page()) {
      // Scrolls just far enough to show the bar. With 21 lines and top at 0, moving to row 21
      // makes top 1, so the bar lands on the bottom line.
      top = sel < top ? sel : sel - page() + 1;
      draw();
      return;
    }
    draw_row(old);
    draw_row(sel);
  }
};

void relayout_thread(void* context) {
  auto& v = *static_cast<ThreadView*>(context);
  WClear(0, 0, maxx - 1, maxy - 3, cm[ListNorm]);
  v.frame();
  // The page size may have changed, so top is moved only as far as the bar's visibility requires:
  // with the bar on row 30, 10 lines and top at 5, top becomes 21.
  v.top = std::clamp(v.top, std::max(v.sel - ThreadView::page() + 1, 0), v.sel);
  v.draw();
}

// Runs the keys; the chosen row, or -1 when the view was left.
int run_thread(ThreadView& v) {
  RelayoutScope relayout(relayout_thread, &v);
  for (;;) {
    EventRec ev{};
    MnuGetMsg(&ev, CW != nullptr ? CW->id : 0);
    if (ev.kind != EVENT_KEY) continue;
    switch (ev.code) {
      case kKeyEnter:
        // Enter does nothing on the row of an absent message, so a row returned from here has a
        // stored number.
        if (v.rows[static_cast<size_t>(v.sel)].uid != 0) return v.sel;
        break;
      case kKeyEscape: return -1;
      case kKeyUp: v.select(v.sel - 1); break;
      case kKeyDown: v.select(v.sel + 1); break;
      case kKeyPgUp: v.select(v.sel - ThreadView::page()); break;
      case kKeyPgDn: v.select(v.sel + ThreadView::page()); break;
      case kKeyHome: v.select(0); break;
      case kKeyEnd: v.select(static_cast<int>(v.rows.size()) - 1); break;
      default: break;
    }
  }
}

}  // namespace

std::string shown_subject(const std::string& subject, const std::string* answered) {
  if (answered == nullptr) return subject;
  const std::string_view bare = without_re(subject);
  // Equal lengths mean that no mark was removed. Such a subject is shown even when it equals the
  // answered one.
  if (bare.size() == striptwhite(striplwhite(subject)).size()) return subject;  // no "Re:"
  // "Re: lunch" below "RE: Lunch" gives an empty string; below "Dinner" it is returned whole, with
  // its mark.
  return same_ignoring_case(bare, without_re(*answered)) ? std::string() : subject;
}

std::string thread_row_text(const ThreadRow& row, const ThreadRowInfo* info, int width) {
  if (width <= 0) return {};
  // Both mark columns are filled even when blank, so the trees of all rows start in the same
  // column.
  std::string marks = "  ";
  if (info) {
    if (info->unread) marks[0] = '*';
    if (info->to_user) marks[1] = '>';
  }
  std::string text = marks + row.tree;
  if (row.uid == 0 || info == nullptr) return TextField(text + kNotHere, width);
  text += info->from;
  if (!info->subject.empty()) text += "  " + info->subject;
  // The date keeps its place at the right while it leaves room for text.
  const std::string date = std::string(mtime(info->date)).substr(0, kDateColumns);
  // From 21 columns on there is room for the date. At width 80 the text gets 70 columns, then come
  // one blank and 9 for the date.
  if (width < kDateColumns + 12) return TextField(text, width);
  return TextField(text, width - kDateColumns - 1) + " " + date;
}

void thread_view() {
  if (!have_open_area() || maxy < 6 || maxx < 20) return;
  const MsgBaseOps& base = CurBase();
  const uint32_t uid = base.MsgnToUid(CurArea().curr_msg);
  if (uid == 0) return;
  ThreadView v;
  v.rows = BuildThread(AreaMsgidIndex(), uid);
  if (v.rows.empty()) return;
  // Both must have their full size before the first draw, because info_of() and read_info() index
  // them without growing them.
  v.info.resize(v.rows.size());
  v.full_subject.resize(v.rows.size());
  // The row of each row's parent: the last row one level up above it.
  std::vector<int> at_depth;
  // Rows come depth first, so the latest row one level up is the parent. For depths 0, 1, 2, 1 the
  // parents are -1, 0, 1, 0.
  for (size_t i = 0; i < v.rows.size(); ++i) {
    const int d = v.rows[i].depth;
    if (static_cast<int>(at_depth.size()) <= d) at_depth.resize(static_cast<size_t>(d) + 1, -1);
    at_depth[static_cast<size_t>(d)] = static_cast<int>(i);
    const int up = d > 0 ? at_depth[static_cast<size_t>(d - 1)] : -1;
    // The row of an absent message has no header to compare with, so its answers count as having
    // no parent and show their subjects in full.
    v.parent_row.push_back(up >= 0 && v.rows[static_cast<size_t>(up)].uid != 0 ? up : -1);
    if (v.rows[i].uid == uid) v.sel = static_cast<int>(i);
  }
  WindowRec* previous = Wtop();
  WindowRec* window = WndOpen(0, 1, maxx - 1, maxy - 2, WND_NOFRAME | WND_NOSAVE, cm[ListBdr], cm[ListNorm]);
  if (window == nullptr) return;
  v.frame();
  // Puts the selected row near the middle: row 30 with 21 lines gives top 20. Near the start of
  // the thread top stays 0.
  v.top = std::max(v.sel - ThreadView::page() / 2, 0);
  v.draw();
  const int chosen = run_thread(v);
  WClose(window);
  WCurr(previous);
  if (chosen < 0) return;
  const uint32_t n = base.UidToMsgn(v.rows[static_cast<size_t>(chosen)].uid);
  // Leaving here for a vanished or already current message keeps the earlier value of back.
  if (n == 0 || n == CurArea().curr_msg) return;
  // Must be set before the jump, while curr_msg is still the message being left.
  back = CurArea().curr_msg;
  jump_along_link(n);
}

}  // namespace tumek
