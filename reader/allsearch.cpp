// The search over every area and its list of hits.
#include "reader/allsearch.h"

#include <algorithm>
#include <cstdio>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/bmg.h"
#include "core/date.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgtext/readmail.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/navigation.h"
#include "reader/reader_loop.h"
#include "reader/screen_api.h"
#include "screen/keydecode.h"

namespace tumek {

// Decodes one character at a time and re-encodes just those that folding changes, so the result
// can differ in byte length from the input. Offsets in one string must not be used in the other.
std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t ch = NextChar(text, &pos);
    const char32_t f = fold_case(ch);
    if (f == ch) out.append(text.substr(start, pos - start));  // invalid bytes too
    else AppendUtf8(out, f);
  }
  return out;
}

TextMatcher::~TextMatcher() {
  if (compiled_) regfree(&re_);
}

// The pattern is folded before either kind of search is prepared, and plain_ must be set first
// because the other two are built from it. When compiling fails, compiled_ stays false and
// matches() would search for the pattern as plain text, so callers have to check the result.
bool TextMatcher::set(std::string_view pattern, bool regex, std::string* error) {
  if (compiled_) regfree(&re_);
  compiled_ = false;
  plain_ = folded(pattern);
  prepared_ = BmgPattern(plain_);
  scan_.emplace(plain_);
  if (!regex) return true;
  // REG_NOSUB fits a matcher that answers just yes or no, which is why regexec gets no match
  // array.
  const int rc = regcomp(&re_, plain_.c_str(), REG_EXTENDED | REG_NOSUB);
  if (rc != 0) {
    char text[128];
    regerror(rc, &re_, text, sizeof text);
    regfree(&re_);
    if (error) *error = text;
    return false;
  }
  compiled_ = true;
  return true;
}

// The expression was compiled from folded text, so the text is folded here too; the plain search
// gets the text as it is.
bool TextMatcher::matches(std::string_view text) const {
  if (!compiled_) return prepared_.find(text).has_value();
  const std::string f = folded(text);
  return regexec(&re_, f.c_str(), 0, nullptr, 0) == 0;
}

// Null for a regular expression, before the first set(), or when the scan is not usable; look_at()
// then reads the message text itself. The pointer leads into this matcher and must not be kept
// across another set().
const StoredTextScan* TextMatcher::stored_scan() const {
  return !compiled_ && scan_ && scan_->usable() ? &*scan_ : nullptr;
}

namespace {

constexpr size_t kPollEvery = 16;

bool field_matches(const TextMatcher& m, const std::optional<std::string>& field) {
  return field && m.matches(*field);
}

bool header_matches(const TextMatcher& m, const MessageRecord& msg) {
  return field_matches(m, msg.to_name) || field_matches(m, msg.from_name) || field_matches(m, msg.subject);
}

// Lines are tried one by one, so a phrase broken over two lines is not found, and empty lines are
// skipped even for an expression that would match them. A message that can't be read counts as no
// match.
bool text_matches(const TextMatcher& m, uint32_t n) {
  MessagePtr msg = readmsg(n);
  if (!msg) return false;
  for (const TextLine* l = msg->text; l != nullptr; l = l->next)
    if (!l->text.empty() && m.matches(l->text)) return true;
  return false;
}

// Goes from cheap to costly: the header decides first, then the scan of the stored text can rule
// the message out, and the full message is read only if both leave the question open.
std::optional<AllSearchHit> look_at(const TextMatcher& m, bool with_text, const StoredTextScan* scan, uint32_t n) {
  const MsgBaseOps& base = CurBase();
  // With a look at the stored text to come, the header is read with it.
  const bool scan_stored = with_text && scan != nullptr;
  MessagePtr header = base.ReadHeader(n, scan_stored ? RD_WITH_TEXT : RD_LIST);
  if (!header) {
    base.MsgClose();
    return std::nullopt;
  }
  DecodeListHeader(*header);
  bool hit = header_matches(m, *header);
  if (scan_stored && !hit) {
    hit = scan->may_hold(base, n) && text_matches(m, n);
  } else {
    // The header already matched, so no scan follows, and the message that was read together with
    // its text is closed here.
    if (scan_stored) base.MsgClose();
    if (!hit && with_text) hit = text_matches(m, n);
  }
  if (!hit) return std::nullopt;
  // The area comes from switch_vars, so the caller must have made the searched area current. The
  // uid is kept beside the number because run_allsearch() finds the message again by uid.
  return AllSearchHit{.area = switch_vars.current_area, .uid = header->msgnum, .msgn = n,
                      .from = header->from_name.value_or(""), .subject = header->subject.value_or(""),
                      .date = header->date_written};
}

// ---- the kept list and its window ----

struct HitList {
  std::vector<AllSearchHit> hits;
  std::string text;  // what was looked for
  int sel = 0, top = 0;
};
HitList kept;
// Set while a search or its list is active. The reader loop runs inside run_allsearch(), and a
// second call from there returns at once instead of replacing the hits in use.
bool in_allsearch = false;
// A hit chosen in the list shown from the area picker: the picker shows the
// list again when the user comes back.
bool back_to_list_from_picker = false;

// The window is maxy - 2 rows high and its border takes two: a screen of 25 rows leaves 21 for
// hits.
int list_rows() { return std::max(maxy - 4, 1); }

std::string area_name(int index) {
  if (index < 0 || static_cast<size_t>(index) >= arealist.size()) return {};
  const MsgArea& a = arealist[static_cast<size_t>(index)];
  return a.description.empty() ? a.tag : a.description;
}

// Takes an index into the hits, not a row: with top at 10, hit 12 goes to row 3. Indexes outside
// the window are ignored, and rows past the last hit are blanked.
void draw_hit(int i) {
  const int y = i - kept.top + 1;
  if (y < 1 || y > list_rows()) return;
  const int attr = i == kept.sel ? cm[ListSelect] : cm[ListNorm];
  if (i >= static_cast<int>(kept.hits.size())) {
    WPutsn(1, y, maxx - 2, cm[ListNorm], "");
    return;
  }
  const AllSearchHit& h = kept.hits[static_cast<size_t>(i)];
  WPutsn(1, y, maxx - 2, attr, allsearch_row_text(h, area_name(h.area), maxx - 2));
}

void draw_list() {
  WBox(0, 0, maxx - 1, maxy - 3, cm[ListBdr], WND_SINGLE);
  const std::string title = " " + std::to_string(kept.hits.size()) + " found: " + kept.text + " ";
  WWriteStr(3, 0, cm[ListTitle], title.substr(0, TextFit(title, std::max(maxx - 8, 0))));
  // Keeps the selection visible when the window height has changed. With 21 rows and hit 30
  // selected, top is held between 10 and 30.
  kept.top = std::clamp(kept.top, std::max(kept.sel - list_rows() + 1, 0), std::max(kept.sel, 0));
  for (int y = 1; y <= list_rows(); ++y) draw_hit(kept.top + y - 1);
}

void relayout_list(void*) {
  WClear(0, 0, maxx - 1, maxy - 3, cm[ListNorm]);
  draw_list();
}

// Any index may be passed, since it is clamped to the list; on an empty list the End key gives -1,
// which becomes 0. Moving within the window redraws two rows, while leaving it scrolls just far
// enough: with 21 rows and top 0, going to hit 21 makes top 1.
void select_hit(int i) {
  const int old = kept.sel;
  kept.sel = std::clamp(i, 0, std::max(static_cast<int>(kept.hits.size()) - 1, 0));
  if (kept.sel < kept.top || kept.sel >= kept.top + list_rows()) {
    kept.top = kept.sel < kept.top ? kept.sel : kept.sel - list_rows() + 1;
    draw_list();
    return;
  }
  draw_hit(old);
  draw_hit(kept.sel);
}

// Shows the kept list; the chosen hit's index, or -1 when it was left.
int show_list() {
  if (maxy < 6 || maxx < 20) return -1;
  WindowRec* previous = Wtop();
  WindowRec* window = WndOpen(0, 1, maxx - 1, maxy - 2, WND_NOFRAME | WND_NOSAVE, cm[ListBdr], cm[ListNorm]);
  if (window == nullptr) return -1;
  int chosen = -1;
  {
    // The inner block ends this scope before the window that relayout_list() draws in is closed.
    RelayoutScope relayout(relayout_list, nullptr);
    draw_list();
    for (bool done = false; !done;) {
      EventRec ev{};
      MnuGetMsg(&ev, CW != nullptr ? CW->id : 0);
      if (ev.kind != EVENT_KEY) continue;
      switch (ev.code) {
        case kKeyEnter:
          // Enter does nothing on an empty list, so a returned index of 0 or more is valid in
          // kept.hits.
          if (!kept.hits.empty()) {
            chosen = kept.sel;
            done = true;
          }
          break;
        case kKeyEscape: done = true; break;
        case kKeyUp: select_hit(kept.sel - 1); break;
        case kKeyDown: select_hit(kept.sel + 1); break;
        case kKeyPgUp: select_hit(kept.sel - list_rows()); break;
        case kKeyPgDn: select_hit(kept.sel + list_rows()); break;
        case kKeyHome: select_hit(0); break;
        case kKeyEnd: select_hit(static_cast<int>(kept.hits.size()) - 1); break;
        default: break;
      }
    }
  }
  WClose(window);
  WCurr(previous);
  return chosen;
}

// Asks what to look for and runs the search: false when the user gave
// nothing or stopped it.
bool new_search() {
  std::string text = kept.text;
  if (!GetString(" Search All Areas ", "Search for:", text, 64) || text.empty()) return false;
  const int where = ChoiceBox(" Search All Areas ", "Look in:", "Headers", "Headers and text", nullptr);
  // ChoiceBox gives 999 for the first choice and 998 for the second; other answers end the search
  // with the kept list untouched.
  if (where != 999 && where != 998) return false;
  const int how = ChoiceBox(" Search All Areas ", "Search for the text as:", "Plain text", "Regular expression", nullptr);
  if (how != 999 && how != 998) return false;
  TextMatcher matcher;
  std::string error;
  if (!matcher.set(text, how == 998, &error)) {
    const std::string say = "Regular expression: " + error;
    ChoiceBox(" Error ", say.substr(0, TextFit(say, 60)).c_str(), "  Ok  ", nullptr, nullptr);
    return false;
  }
  const std::string title = " Searching for \"" + text.substr(0, TextFit(text, 30)) + "\" ";
  if (OpenMsgWnd(std::max(TextWidth(title) + 18, 44), 7, title.c_str(), nullptr, 0, 0) == 0) return false;
  SendMsgWnd("Press Esc to stop", 0);
  bool escaped = false;
  int shown_area = -1;
  size_t polls = 0;
  std::vector<AllSearchHit> hits =
      search_all_areas(matcher, where == 998, [&](int area, size_t found) {
        // Entering another area updates the window and checks for Escape at once. Within the same
        // area this happens on every sixteenth call, so that drawing and key checks don't slow the
        // search.
        if (area != shown_area) {
          shown_area = area;
          SendMsgWnd("Area: " + area_name(area), 1);
        } else if (polls++ % kPollEvery != 0) {
          return false;
        }
        SendMsgWnd("Found: " + std::to_string(found), 2);
        escaped = EscapeWaiting();
        return escaped;
      });
  CloseMsgWnd();
  // The old list is replaced only here, after the search has returned. If Escape cut it short, the
  // hits found up to then are kept.
  kept = HitList{.hits = std::move(hits), .text = text, .sel = 0, .top = 0};
  return true;
}

// Asks whether to show the kept list or search anew; true for the list.
// Without a kept list there is nothing to ask.
bool wants_kept_list() {
  if (kept.text.empty()) return false;
  return ChoiceBox(" Search All Areas ", "Show the last hits again?", "Last hits", "New search", nullptr) == 999;
}

}  // namespace

// The date needs ten columns with its space and is dropped when the subject would get too little
// room. The fixed part takes 45 columns for numbers of up to six digits, so the date appears from
// width 65; at width 78 the subject gets 23.
std::string allsearch_row_text(const AllSearchHit& hit, std::string_view area, int width) {
  char number[16];
  std::snprintf(number, sizeof number, "%6lu ", static_cast<unsigned long>(hit.msgn));
  std::string row = TextField(area, 16) + " " + number + TextField(hit.from, 20) + " ";
  const std::string date = std::string(mtime(hit.date)).substr(0, 9);
  if (width < TextWidth(row) + 20) return TextField(row + hit.subject, std::max(width, 0));
  return TextField(row + hit.subject, width - 10) + " " + date;
}

std::vector<AllSearchHit> search_all_areas(const TextMatcher& matcher, bool with_text,
                                           const std::function<bool(int, size_t)>& poll) {
  std::vector<AllSearchHit> hits;
  const int saved_area = switch_vars.current_area;
  const AreaIdentity identity = current_identity();
  const int saved_rcvd = set_rcvd;
  // This is a global, held at 0 while messages are read and put back at the end, like the current
  // area and the identity.
  set_rcvd = 0;
  bool stopped = false;
  for (size_t i = 0; i < arealist.size() && !stopped; ++i) {
    MsgArea& a = arealist[i];
    if (a.status) continue;  // only closed areas are entered
    switch_vars.current_area = static_cast<int>(i);
    use_area_identity(a);
    // Opening an area may move its reading position, so both values are saved first and restored
    // even when opening fails.
    const uint32_t curr = a.curr_msg, last = a.lastread_msg;
    a.msg_count = BaseOf(a).AreaOpen(a);
    // AreaOpen reports success through status; message numbers run from 1 to msg_count.
    if (a.status) {
      for (uint32_t n = 1; n <= a.msg_count; ++n) {
        // Asked before each message. A stop leaves just the inner loop, so the open area is still
        // closed and its position restored.
        if (poll && poll(static_cast<int>(i), hits.size())) {
          stopped = true;
          break;
        }
        if (auto hit = look_at(matcher, with_text, matcher.stored_scan(), n)) hits.push_back(std::move(*hit));
      }
      BaseOf(a).AreaClose();
      a.status = 0;
    }
    a.curr_msg = curr;
    a.lastread_msg = last;
  }
  set_rcvd = saved_rcvd;
  switch_vars.current_area = saved_area;
  restore_identity(identity);
  return hits;
}

void run_allsearch() {
  if (in_allsearch) return;
  in_allsearch = true;
  const int home = switch_vars.current_area;
  const uint32_t home_msg = home >= 0 && static_cast<size_t>(home) < arealist.size() ? CurArea().curr_msg : 0;
  if (!wants_kept_list()) {
    // Areas are entered one by one: the current one is closed and entered
    // again afterwards, where the user was.
    close_current_area();
    message = KillMsg(std::move(message));
    const bool ran = new_search();
    set_area(home);
    SetupArea();
    // The area may hold fewer messages after being reopened: 120 becomes 100 if only 100 are left.
    if (home_msg != 0) CurArea().curr_msg = std::min(home_msg, CurArea().msg_count);
    if (!ran) {
      in_allsearch = false;
      return;
    }
  }
  for (;;) {
    const int chosen = show_list();
    if (chosen < 0) break;
    const AllSearchHit& hit = kept.hits[static_cast<size_t>(chosen)];
    if (hit.area != switch_vars.current_area) {
      set_area(hit.area);
      SetupArea();
    }
    // An area that did not open, or a message whose uid is no longer found, leads back to the
    // list.
    if (!CurArea().status) continue;
    const uint32_t n = CurBase().UidToMsgn(hit.uid);
    if (n == 0) continue;
    back = CurArea().curr_msg;
    jump_along_link(n);
    // The hit is read in the reader until the user leaves it; Escape comes
    // back to the list, any other way out leaves the list too.
    reader_enter_area();
    while (!endMain) reader_event_pass();
    if (command != rkey::Escape) break;
    // Cleared so that the next hit's reader loop can run; after any other command it stays set.
    endMain = 0;
  }
  in_allsearch = false;
}

// Returns the area of the chosen hit, or -1. The hit isn't opened here: open_next_area_at() notes
// where to go. The flag is cleared before the list is shown, so leaving the list without a choice
// does not bring it back.
int run_allsearch_from_picker() {
  if (in_allsearch) return -1;
  in_allsearch = true;
  const bool again = back_to_list_from_picker;
  back_to_list_from_picker = false;
  int area = -1;
  if (again || wants_kept_list() || new_search()) {
    const int chosen = show_list();
    if (chosen >= 0) {
      const AllSearchHit& hit = kept.hits[static_cast<size_t>(chosen)];
      open_next_area_at(hit.area, hit.uid);
      back_to_list_from_picker = true;
      area = hit.area;
    }
  }
  in_allsearch = false;
  return area;
}

int resume_allsearch_in_picker() { return back_to_list_from_picker ? run_allsearch_from_picker() : -1; }

}  // namespace tumek
