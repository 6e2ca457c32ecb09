// Deleting, moving, copying, redirecting and forwarding the message being
// read.
#include "compose/maintmsg.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "compose/compose.h"
#include "compose/header_form.h"
#include "compose/name_lookup.h"
#include "compose/save.h"
#include "config/area.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/normalc.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"
#include "msgtext/template.h"
#include "msgtext/writemail.h"
#include "reader/area_switch.h"
#include "reader/delete.h"
#include "reader/display.h"
#include "reader/picker.h"
#include "reader/screen_api.h"

namespace tumek {

const std::array<std::string_view, 4> formenu = {"Move Message", "Copy Message", "Redirect Message",
                                                  "Forward Message"};

namespace {

constexpr int kEscape = 27;

bool have_open_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size() &&
         CurArea().status && CurArea().msg_count != 0;
}

void report(std::string_view text) { AskChoice(" Error ", text, {"  Ok  "}, 0); }

// Where an action began; the reader comes back to it.
struct Home {
  int area = 0;
  uint32_t curr_msg = 0;
};

Home here() { return {switch_vars.current_area, CurArea().curr_msg}; }

void go_home(const Home& home) {
  set_area(home.area);
  if (home.curr_msg != 0 && home.curr_msg <= CurArea().msg_count) CurArea().curr_msg = home.curr_msg;
}

// The current message taken from the reader, read again from the base: the
// screen may show it rotated, and another area must get the text itself.
// One sent on gets the user's text beside it and is taken in UTF-8.
MessagePtr take_current_message() {
  message = KillMsg(std::move(message));
  const int shown = std::exchange(rot13, 0);
  MessagePtr msg = readmsg(CurArea().curr_msg);
  rot13 = shown;
  return msg;
}

// A message as its base stores it, for filing elsewhere: the header's
// fields and every line of the text, control lines, tear and origin lines
// and SEEN-BYs among them, in their stored bytes (line ends as line feeds).
struct StoredMessage {
  MessagePtr header;
  std::vector<std::string> lines;
};

// A message whose bytes are read in its area's set says so when it goes
// elsewhere: a CHRS line for that set goes in front of a text that names
// none and holds a byte that is not ASCII.
void name_the_set(StoredMessage& m) {
  const MessageRecord& h = *m.header;
  bool ascii = true;
  for (const auto* f : {&h.from_name, &h.to_name, &h.subject}) ascii = ascii && (!*f || IsAscii(**f));
  for (const std::string& line : m.lines) {
    if (NamesCharset(line)) return;
    ascii = ascii && IsAscii(line);
  }
  if (!ascii) m.lines.insert(m.lines.begin(), "\x01" "CHRS: " + ChrsValue(AreaCharset(CurArea())) + "\n");
}

StoredMessage take_stored_message() {
  message = KillMsg(std::move(message));
  const MsgBaseOps& base = CurBase();
  const uint32_t n = CurArea().curr_msg;
  const int shown = std::exchange(rot13, 0);
  const int strip = std::exchange(stripSoft, 0);
  StoredMessage m;
  m.header = base.ReadHeader(n, RD_WITH_TEXT);
  if (m.header) {
    while (std::optional<std::string> piece = base.ReadText(n)) m.lines.push_back(std::move(*piece));
  }
  base.MsgClose();
  rot13 = shown;
  stripSoft = strip;
  if (m.header) name_the_set(m);
  return m;
}

// Enters the target area; when it does not open, the first area is entered
// again and the result is false.
bool enter_target(int target, const Home& home) {
  set_area(target);
  if (CurArea().status) return true;
  go_home(home);
  return false;
}

// What a message sent on in the current area starts from: a new local
// message with the area's default attributes, outside any thread, read by
// nobody yet. The base gives it its number.
void make_new_here(MessageRecord& msg) {
  clear_attributes(msg.attrib);
  CurArea().area_flags |= AREA_WRITTEN;
  msg.msgnum = 0;
  msg.flags |= MSG_NEW;
  msg.flags &= ~(MSG_SCANNED | MSG_JUST_RECEIVED | MSG_SOT_EOT);
  msg.replies.fill(0);
  msg.reply_to = 0;
  msg.times_read = 0;
}

// A REPLY value names a message of the first area: it stays only when the
// message is sent on in that area, and never into netmail.
void drop_foreign_reply(MessageRecord& msg, const Home& home) {
  if (switch_vars.current_area != home.area || CurArea().is(AREA_NETMAIL)) msg.reply.reset();
}

void prepare_redirect(MessageRecord& msg, const Home& home) {
  drop_foreign_reply(msg, home);
  msg.msgid.reset();
  msg.to_name.reset();
  make_new_here(msg);
}

void prepare_forward(MessageRecord& msg, const Home& home, time_t now) {
  drop_foreign_reply(msg, home);
  msg.msgid.reset();
  msg.to_name.reset();
  msg.to_addr.domain.reset();
  msg.from_addr = CurArea().addr;
  msg.from_name = string_vars.username;
  msg.date_written = now;
  make_new_here(msg);
}

// A filed message is a new message of the area that is not to be sent:
// stored as sent already, its other attributes, dates, names, control
// lines, origin and text as they were; outside any thread of its new area.
// The area is not marked written: no tosser needs to look at it.
void prepare_filed(MessageRecord& msg) {
  msg.msgnum = 0;
  msg.flags = MSG_NEW;
  msg.attrib |= ATTR_SENT;
  msg.replies.fill(0);
  msg.reply_to = 0;
  // The header fields keep a terminating zero, which tossers rely on.
  for (auto [field, limit] : {std::pair{&msg.from_name, kNameMax}, {&msg.to_name, kNameMax}, {&msg.subject, kSubjectMax}}) {
    if (*field && (*field)->size() > limit) (*field)->resize(limit);
  }
}

bool write_filed(MessageRecord& msg, const std::vector<std::string>& lines) {
  const MsgBaseOps& base = CurBase();
  if (base.WriteHeader(msg, WR_WITH_TEXT) != kWriteOk) return false;
  std::string stored;
  for (const std::string& line : lines) {
    stored = line;
    std::replace(stored.begin(), stored.end(), '\n', '\r');
    if (base.WriteText(stored) != kWriteOk) return false;
  }
  if (base.WriteText(std::nullopt) != kWriteOk) return false;
  return base.MsgClose() != kWriteFailed;
}

// Files the message in the current area; a failed write is dropped by the
// base before the user chooses to retry or give up (false).
bool store_filed(StoredMessage& m) {
  prepare_filed(*m.header);
  return write_with_retry([&m] { return write_filed(*m.header, m.lines); });
}

// The stored copy as the base finds it on disk now: there under its number,
// with the names and subject written, and a text that reads to its end.
bool copy_reads_back(const MessageRecord& msg, bool has_text) {
  MsgArea& area = CurArea();
  const MsgBaseOps& base = CurBase();
  area.msg_count = base.AreaOpen(area);
  const uint32_t n = base.UidToMsgn(msg.msgnum);
  MessagePtr back = n != 0 ? base.ReadHeader(n, RD_WITH_TEXT) : nullptr;
  const auto written = [](const std::optional<std::string>& bytes, const std::optional<std::string>& field) {
    return bytes.value_or("") == field.value_or("");
  };
  bool same = back && written(back->from_name, msg.from_name) && written(back->to_name, msg.to_name) &&
              written(back->subject, msg.subject);
  if (same) {
    size_t lines = 0;
    while (base.ReadText(n)) ++lines;
    same = lines != 0 || !has_text;
  }
  base.MsgClose();
  return same;
}

// Files the message in area `target`; true when the copy was stored (and,
// with `check`, read back). The first area is current afterwards.
bool store_copy(StoredMessage m, int target, const Home& home, bool check) {
  if (!enter_target(target, home)) return false;
  const bool stored = store_filed(m) && (!check || copy_reads_back(*m.header, !m.lines.empty()));
  m.header.reset();
  go_home(home);
  return stored;
}

// The header form of a redirected or forwarded message: true to store it.
// Esc asks "Cancel?"; no stores the message as it is.
bool form_accepted(MessageRecord& msg) {
  do_lookup = CurArea().is(AREA_NETMAIL) ? 1 : 0;
  return EditHeader(msg) != kEscape || !confirm("Cancel?");
}

void send_on(int kind, std::string_view title) {
  if (!have_open_area()) return;
  const time_t now = std::time(nullptr);
  const Home home = here();
  const int target = selectarea(title);
  if (tumekerr) return;
  MessagePtr msg = take_current_message();
  if (!msg) return;
  MessagePtr original = duplicatemsg(*msg);
  if (!enter_target(target, home)) return;
  if (kind == MK_REDIRECT) prepare_redirect(*msg, home);
  else prepare_forward(*msg, home, now);
  if (form_accepted(*msg)) {
    MakeTemplateMsg(*msg, original.get(), home.area, kind);
    save(*msg);
  }
  msg.reset();
  original.reset();
  go_home(home);
}

}  // namespace

void deletemsg() {
  if (!have_open_area()) return;
  const uint32_t n = CurArea().curr_msg;
  if (!message) message = readmsg(n);
  if (!message) return;
  if (!confirm("Erase Message?")) return;
  if (!delete_message(n)) report("Could not delete the message; it stays in the area");
}

void movemsg() {
  if (!have_open_area()) return;
  const std::vector<std::string> entries(formenu.begin(), formenu.end());
  const int choice = DoMenu(maxx / 2 - 8, maxy / 2 - 1, maxx / 2 + 8, maxy / 2 + 2, entries, 0, 2, "");
  static void (*const actions[])() = {move_msg, copy_msg, redirect_msg, forward_msg};
  if (choice < 0 || choice >= static_cast<int>(formenu.size())) return;
  actions[choice]();
  ShowNewArea();
}

void move_msg() {
  if (!have_open_area()) return;
  const Home home = here();
  const int target = selectarea("Move To Area");
  if (tumekerr) return;
  StoredMessage m = take_stored_message();
  if (!m.header) return;
  const uint32_t original = m.header->msgnum;
  if (!store_copy(std::move(m), target, home, true)) {
    report("The copy could not be stored; the message was not moved");
    return;
  }
  const uint32_t n = CurBase().UidToMsgn(original);
  if (n == 0 || !delete_message(n)) report("Message copied, but the original could not be deleted");
}

void copy_msg() {
  if (!have_open_area()) return;
  const Home home = here();
  const int target = selectarea("Copy To Area");
  if (tumekerr) return;
  StoredMessage m = take_stored_message();
  if (m.header) store_copy(std::move(m), target, home, false);
}

void redirect_msg() { send_on(MK_REDIRECT, "Redirect To Area"); }

void forward_msg() { send_on(MK_FORWARD, "Forward To Area"); }

}  // namespace tumek
