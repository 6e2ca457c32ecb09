// The four searches of the reader and the walk through an area they share.
#include "reader/search.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "core/bmg.h"
#include "core/utf8.h"
#include "msgtext/readmail.h"
#include "msgtext/stored_scan.h"
#include "reader/area_switch.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/navigation.h"
#include "reader/screen_api.h"

namespace tumek {

namespace {

// Progress and the Escape key are looked at on every so many messages: a
// line on the terminal and a look at the keyboard for each message would
// cost as much as reading a small message.
constexpr uint32_t kPollEvery = 16;

SearchMemory search_memory, hdrsearch_memory, spmail_memory, pmail_memory;

// The scan through all areas: under way while pm_x is not -1.
int pm_x = -1;
int firstarea = 0;
std::string pm_name;

// The look at stored text for the keyword being searched for.
std::optional<StoredTextScan> text_scan;

bool matches(const std::optional<std::string>& field) { return field && bmg_search(*field); }

bool header_matches(const MessageRecord& msg) {
  return matches(msg.to_name) || matches(msg.from_name) || matches(msg.subject);
}

TextLine* matching_line(const MessageRecord& msg) {
  for (TextLine* l = msg.text; l != nullptr; l = l->next) {
    if (!l->text.empty() && bmg_search(l->text)) return l;
  }
  return nullptr;
}

bool fields_match(const MessageRecord& msg, SearchScope scope) {
  return scope == SearchScope::recipient ? matches(msg.to_name) : header_matches(msg);
}

bool beyond_ascii(const std::optional<std::string>& field) {
  return field && std::any_of(field->begin(), field->end(), [](char c) { return (c & 0x80) != 0; });
}

// A header read alone is decoded in the area's character set; a field with
// bytes beyond ASCII may be in the one the message's control line names,
// which only reading the text tells. A pattern of plain ASCII finds the
// same either way, so the common scan for an ASCII name reads headers only.
bool needs_the_text(const MessageRecord& header, SearchScope scope) {
  if (bmg_search_is_ascii()) return false;
  if (beyond_ascii(header.to_name)) return true;
  return scope == SearchScope::header && (beyond_ascii(header.from_name) || beyond_ascii(header.subject));
}

// False when message n holds the keyword neither in its header nor in its
// stored text: it need not be read whole.
bool may_hold_keyword(uint32_t n) {
  if (!text_scan || !text_scan->usable()) return true;
  const MsgBaseOps& base = CurBase();
  MessagePtr header = base.ReadHeader(n, RD_WITH_TEXT);
  if (!header) {
    base.MsgClose();
    return true;  // reading it whole says what there is
  }
  DecodeListHeader(*header);
  if (header_matches(*header)) {
    base.MsgClose();
    return true;
  }
  return text_scan->may_hold(base, n);
}

// One message looked at; a hit is read whole.
std::optional<SearchHit> look_at(uint32_t n, SearchScope scope) {
  if (scope == SearchScope::whole) {
    if (!may_hold_keyword(n)) return std::nullopt;
    MessagePtr msg = readmsg(n);
    if (!msg) return std::nullopt;
    if (header_matches(*msg)) return SearchHit{n, std::move(msg), nullptr};
    TextLine* line = matching_line(*msg);
    if (line == nullptr) return std::nullopt;
    line->flags |= LINE_BLOCK;
    return SearchHit{n, std::move(msg), line};
  }
  MessagePtr header = CurBase().ReadHeader(n, RD_LIST);
  if (!header) return std::nullopt;
  const bool whole = needs_the_text(*header, scope);
  bool hit = false;
  if (!whole) {
    DecodeListHeader(*header);
    hit = fields_match(*header, scope);
  }
  header = KillMsg(std::move(header));
  if (!whole && !hit) return std::nullopt;
  MessagePtr msg = readmsg(n);
  if (!msg || (whole && !fields_match(*msg, scope))) return std::nullopt;
  return SearchHit{n, std::move(msg), nullptr};
}

bool have_open_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size() &&
         CurArea().status != 0;
}

int digits(uint32_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

bool open_progress(const std::string& text, uint32_t count) {
  const std::string title = " Searching for \"" + text.substr(0, TextFit(text, 30)) + "\" ";
  const int width = std::max(TextWidth(title) + 18, 26 + 2 * digits(count));
  if (OpenMsgWnd(width, 6, title.c_str(), nullptr, 0, 0) == 0) return false;
  SendMsgWnd("Press Esc to stop", 0);
  return true;
}

// Shows progress on `row` of the progress window (none for a negative row)
// and notes an Escape in `escaped`.
SearchPoll progress_poll(int row, uint32_t count, bool& escaped) {
  return [row, count, &escaped, polls = uint32_t{0}](uint32_t n) mutable {
    if (polls++ % kPollEvery != 0) return false;
    if (row >= 0) {
      char text[64];
      std::snprintf(text, sizeof text, "Reading message #%lu of #%lu", static_cast<unsigned long>(n),
                    static_cast<unsigned long>(count));
      SendMsgWnd(text, row);
    }
    escaped = EscapeWaiting();
    return escaped;
  };
}

// The hit becomes the current and loaded message and is shown at once;
// because oldmsg equals curr_msg, the main loop keeps this display.
void show_hit(SearchHit& hit) {
  CurArea().curr_msg = lastfound = oldmsg = hit.msgn;
  message = std::move(hit.msg);
  ShowMsgHeader(message.get());
  RefreshMsg(hit.line != nullptr ? hit.line : message->text, 6);
}

// The frame shared by the searches of the current area: progress window,
// nothing marked received while reading, the walk, the hit shown.
void search_current_area(SearchMemory& memory, const std::string& text, SearchScope scope) {
  MsgArea& a = CurArea();
  if (!open_progress(text, a.msg_count)) return;
  message = KillMsg(std::move(message));
  set_rcvd = 0;
  const std::optional<SearchWalk> walk = scope == SearchScope::recipient
                                             ? personal_start(memory, text, a.curr_msg, a.msg_count, a.lastread_msg)
                                             : keyword_start(memory, text, a.curr_msg, a.msg_count, direction);
  bmg_setsearch(text);
  text_scan.emplace(text);
  bool escaped = false;
  std::optional<SearchHit> hit;
  if (walk) hit = find_message(*walk, a.msg_count, scope, progress_poll(1, a.msg_count, escaped));
  text_scan.reset();  // it belongs to this search's keyword
  CloseMsgWnd();
  set_rcvd = 1;
  if (hit) show_hit(*hit);
}

void keyword_search(SearchMemory& memory, const char* title, SearchScope scope) {
  if (!have_open_area()) return;
  std::string text = memory.current;
  if (!GetString(title, "Search for:", text, 64) || text.empty()) return;
  memory.current = text;
  search_current_area(memory, text, scope);
}

void end_pmail_scan() {
  pm_x = -1;
  firstarea = 0;
}

// The personal-mail scan of the current area; a hit, or none with `escaped`
// telling whether the user stopped it.
std::optional<SearchHit> pmail_in_area(bool& escaped) {
  MsgArea& a = CurArea();
  escaped = false;
  if (!a.status || a.msg_count == 0) {
    escaped = EscapeWaiting();
    return std::nullopt;
  }
  // Progress is shown only where there is unread mail.
  const bool window = a.lastread_msg != a.msg_count && open_progress(pm_name, a.msg_count);
  message = KillMsg(std::move(message));
  set_rcvd = 0;
  if (window) SendMsgWnd("Area: " + a.tag, 1);
  const std::optional<SearchWalk> walk =
      personal_start(pmail_memory, pm_name, a.curr_msg, a.msg_count, a.lastread_msg);
  bmg_setsearch(pm_name);
  std::optional<SearchHit> hit;
  if (walk) {
    hit = find_message(*walk, a.msg_count, SearchScope::recipient, progress_poll(window ? 2 : -1, a.msg_count, escaped));
  } else {
    escaped = EscapeWaiting();
  }
  if (window) CloseMsgWnd();
  set_rcvd = 1;
  return hit;
}

}  // namespace

std::optional<SearchWalk> keyword_start(SearchMemory& memory, const std::string& text, uint32_t curr,
                                        uint32_t count, int direction) {
  if (count == 0 || curr == 0 || curr > count) return std::nullopt;
  const int step = direction == 1 ? -1 : 1;
  const bool again = lastfound != 0 && curr == lastfound && same_ignoring_case(text, memory.previous);
  if (!again) {
    lastfound = 0;
    memory.previous = text;
    return SearchWalk{curr, step};
  }
  // Going on from the last hit; at the end in that direction there is
  // nothing left to look at.
  if (step > 0 && curr >= count) return std::nullopt;
  if (step < 0 && curr <= 1) return std::nullopt;
  return SearchWalk{step > 0 ? curr + 1 : curr - 1, step};
}

std::optional<SearchWalk> personal_start(SearchMemory& memory, const std::string& name, uint32_t curr,
                                         uint32_t count, uint32_t lastread) {
  const bool again = curr == lastfound && same_ignoring_case(name, memory.previous);
  if (!again) {
    lastfound = 0;
    memory.previous = name;
  }
  // The first message of a never-read area is unread mail like the rest.
  const uint32_t from = !again && lastread == 0 && curr <= 1 ? 1 : curr + 1;
  if (from > count) return std::nullopt;
  return SearchWalk{from, 1};
}

std::optional<SearchHit> find_message(SearchWalk walk, uint32_t count, SearchScope scope, const SearchPoll& poll) {
  for (int64_t n = walk.from; n >= 1 && n <= static_cast<int64_t>(count); n += walk.step) {
    const auto msgn = static_cast<uint32_t>(n);
    if (poll && poll(msgn)) return std::nullopt;
    if (std::optional<SearchHit> hit = look_at(msgn, scope)) return hit;
  }
  return std::nullopt;
}

void run_search() {
  keyword_search(search_memory, " Keyword Search (message header and text) ", SearchScope::whole);
}

void run_hdrsearch() { keyword_search(hdrsearch_memory, " Keyword Search (message header) ", SearchScope::header); }

void run_spmail() {
  if (!have_open_area()) return;
  const std::string name = string_vars.username.value_or("");
  if (name.empty()) return;
  search_current_area(spmail_memory, name, SearchScope::recipient);
}

void run_pmail() {
  if (!have_open_area()) return;
  if (pm_x == -1) {
    firstarea = switch_vars.current_area;
    pm_name = string_vars.username.value_or("");
    pm_x = 0;
  }
  if (pm_name.empty()) {
    end_pmail_scan();
    return;
  }
  for (;;) {
    bool escaped = false;
    if (std::optional<SearchHit> hit = pmail_in_area(escaped)) {
      show_hit(*hit);  // the scan stays under way: the next call goes on after the hit
      return;
    }
    const int next = neighbour_area(switch_vars.current_area, 1, false);
    if (escaped || next == firstarea || next == switch_vars.current_area) {
      if (switch_vars.current_area != firstarea) {
        set_area(firstarea);
        SetupArea();
      }
      end_pmail_scan();
      return;
    }
    pm_next_area();
  }
}

}  // namespace tumek
