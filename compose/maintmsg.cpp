// Deleting, moving, copying, redirecting and forwarding the message being
// read.
#include "compose/maintmsg.h"

#include <ctime>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/header_form.h"
#include "compose/name_lookup.h"
#include "compose/save.h"
#include "config/area.h"
#include "config/settings.h"
#include "core/normalc.h"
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
// screen may show it rotated, and another area must get the text itself. A
// message moved or copied is taken as its stored bytes, so that none the
// message's set does not define is lost on the way; one sent on gets the
// user's text beside it and is taken in UTF-8.
enum class Take { stored, utf8 };

MessagePtr take_current_message(Take form) {
  message = KillMsg(std::move(message));
  const int shown = rot13;
  rot13 = 0;
  const uint32_t n = CurArea().curr_msg;
  MessagePtr msg = form == Take::stored ? readmsg_stored(n) : readmsg(n);
  rot13 = shown;
  return msg;
}

// Enters the target area; when it does not open, the first area is entered
// again and the result is false.
bool enter_target(int target, const Home& home) {
  set_area(target);
  if (CurArea().status) return true;
  go_home(home);
  return false;
}

uint32_t next_number() { return CurBase().MsgnToUid(CurArea().msg_count) + 1; }

// What every message made from another in the current area starts from:
// a new local message with the area's default attributes, outside any
// thread, read by nobody yet.
void make_new_here(MessageRecord& msg) {
  clear_attributes(msg.attrib);
  CurArea().area_flags |= AREA_WRITTEN;
  msg.msgnum = next_number();
  msg.flags |= MSG_NEW;
  msg.flags &= ~(MSG_SCANNED | MSG_JUST_RECEIVED | MSG_SOT_EOT);
  msg.replies.fill(0);
  msg.reply_to = 0;
  msg.times_read = 0;
}

void prepare_copy(MessageRecord& msg) {
  make_new_here(msg);
  msg.from_addr = CurArea().addr;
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

// The stored copy as the base finds it on disk now: there under its number,
// with the names and subject written (the base gives their bytes, which the
// record holds too), and a text that reads to its end.
bool copy_reads_back(const MessageRecord& msg) {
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
    same = lines != 0 || msg.text == nullptr;
  }
  base.MsgClose();
  return same;
}

// Stores `msg` in area `target` as a copy; true when the copy was stored
// (and, with `check`, read back). The first area is current afterwards.
bool store_copy(MessagePtr msg, int target, const Home& home, bool check) {
  if (!enter_target(target, home)) return false;
  prepare_copy(*msg);
  const bool stored = writemsg_stored(*msg) == 1 && (!check || copy_reads_back(*msg));
  msg.reset();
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
  MessagePtr msg = take_current_message(Take::utf8);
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
  MessagePtr msg = take_current_message(Take::stored);
  if (!msg) return;
  const uint32_t original = msg->msgnum;
  if (!store_copy(std::move(msg), target, home, true)) {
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
  MessagePtr msg = take_current_message(Take::stored);
  if (msg) store_copy(std::move(msg), target, home, false);
}

void redirect_msg() { send_on(MK_REDIRECT, "Redirect To Area"); }

void forward_msg() { send_on(MK_FORWARD, "Forward To Area"); }

}  // namespace tumek
