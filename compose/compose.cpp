// Composing and changing messages.
#include "compose/compose.h"

#include <ctime>

#include "compose/extedit.h"
#include "compose/header_form.h"
#include "compose/name_lookup.h"
#include "compose/save.h"
#include "config/area.h"
#include "config/settings.h"
#include "core/strextra.h"
#include "editor/editor.h"
#include "msgtext/ask.h"
#include "msgtext/readmail.h"
#include "msgtext/recovery.h"
#include "msgtext/template.h"
#include "reader/area_switch.h"
#include "reader/display.h"
#include "reader/picker.h"

namespace tumek {

int editRet = 0;
int (*compose_editor)(MessageRecord& msg, int chop) = run_editor;

namespace {

constexpr int kEscape = 27;

bool have_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// The positions a reply leaves behind, put back when it ends.
struct Position {
  int area = 0;
  uint32_t curr_msg = 0;
  uint32_t lastread_msg = 0;
};

void restore(const Position& pos) {
  MsgArea& a = CurArea();
  if (pos.curr_msg != 0) a.curr_msg = pos.curr_msg;
  if (pos.lastread_msg != 0) a.lastread_msg = pos.lastread_msg;
}

void go_back(const Position& pos) {
  if (switch_vars.current_area != pos.area || !CurArea().status) set_area(pos.area);
}

// The header form until it is completed (true) or, after Esc, the user
// confirms cancelling (false).
bool header_form_done(MessageRecord& msg) {
  for (;;) {
    if (EditHeader(msg) != kEscape) return true;
    if (confirm("Cancel?")) return false;
  }
}

uint32_t new_message_number(const MsgArea& area) {
  if (area.is(AREA_ECHOMAIL) && area.msg_count == 0) return 2;  // 1.msg is the tosser's
  return CurBase().MsgnToUid(area.msg_count) + 1;
}

// The own address a netmail reply is written from: the user's address in
// the addressee's zone, and of those the one in the addressee's net, the
// area's own address first among equals; the area's own address when none
// is in that zone, and always for new messages and outside netmail.
NetAddress own_address_for(const MessageRecord& msg, int kind) {
  const MsgArea& area = CurArea();
  if ((kind & MK_NEW) || !area.is(AREA_NETMAIL)) return area.addr;
  const NetAddress& to = msg.to_addr;
  auto rank = [&to](const NetAddress& a) { return a.zone != to.zone ? 0 : a.net != to.net ? 1 : 2; };
  const NetAddress* best = &area.addr;
  for (const NetAddress& a : alias)
    if (rank(a) > rank(*best)) best = &a;
  return *best;
}

void fill_header(MessageRecord& msg, const MessageRecord* answered, int kind) {
  if (answered != nullptr) {
    msg.reply = (kind & MK_FOLLOW) ? answered->reply : answered->msgid;
    if (!(kind & MK_FOLLOW) && !(kind & MK_NEW)) {
      msg.to_name = answered->from_name;
      msg.to_addr = answered->from_addr;
    }
  }
  if (kind & MK_NEW) msg.reply.reset();
  msg.msgid.reset();
  msg.from_name = string_vars.username;
}

void fill_header_in_area(MessageRecord& msg, int kind, uint32_t answered_pos) {
  const MsgArea& area = CurArea();
  do_lookup = area.is(AREA_NETMAIL) ? 1 : 0;
  msg.date_written = std::time(nullptr);
  msg.date_arrived = 0;
  msg.times_read = 0;
  msg.cost = 0;
  msg.flags |= MSG_NEW;
  msg.flags &= ~(MSG_SCANNED | MSG_SOT_EOT | MSG_JUST_RECEIVED);
  msg.msgnum = new_message_number(area);
  msg.from_addr = own_address_for(msg, kind);
  msg.reply_to = (kind & (MK_NEW | MK_OAREA)) ? 0 : answered_pos;
  clear_attributes(msg.attrib);
  msg.replies.fill(0);
}

// Stores the edited message. When the user gives a write up after an
// error, the text typed is kept in a recovery file and the user told where,
// so that Cancel never throws the typing away.
void save_or_keep(MessageRecord& msg) {
  const std::string typed = RecoveryText(msg.text);
  if (save(msg)) return;
  const std::string path = SaveRecoveryText(typed);
  AskChoice("", path.empty() ? std::string("The message could not be kept in a recovery file either")
                             : "The message was kept in " + path,
            {"Ok"}, 0);
}

// Points the answered message's header at the reply saved for it.
void link_reply(uint32_t answered_msgnum, const Position& home) {
  if (last_saved_copy.msgnum == 0 || last_saved_copy.area != home.area) return;
  go_back(home);
  if (!CurArea().status) return;
  CurBase().LinkReply(answered_msgnum, last_saved_copy.msgnum);
}

}  // namespace

int run_editor(MessageRecord& msg, int chop) {
  if (string_vars.editor) return externalEditor(msg);
  return editmsg(msg, chop);
}

MessagePtr duplicatemsg(const MessageRecord& msg) {
  auto copy = std::make_unique<MessageRecord>();
  copy->msgnum = msg.msgnum;
  copy->reply = msg.reply;
  copy->msgid = msg.msgid;
  copy->from_name = msg.from_name;
  copy->to_name = msg.to_name;
  copy->subject = msg.subject;
  copy->flags = msg.flags;
  copy->date_written = msg.date_written;
  copy->date_arrived = msg.date_arrived;
  copy->reply_to = msg.reply_to;
  copy->replies = msg.replies;
  copy->attrib = msg.attrib;
  copy->times_read = msg.times_read;
  copy->cost = msg.cost;
  copy->to_addr = msg.to_addr;
  copy->from_addr = msg.from_addr;
  copy->charset = msg.charset;
  return copy;
}

void clear_attributes(MsgAttributes& attributes) {
  attributes = ATTR_LOCAL;
  if (!have_area()) return;
  const MsgArea& area = CurArea();
  if (area.is(AREA_PRIV)) attributes |= ATTR_PRIVATE;
  if (area.is(AREA_CRASH)) attributes |= ATTR_CRASH;
  if (area.is(AREA_KILLSENT)) attributes |= ATTR_KILL_SENT;
  if (area.is(AREA_HOLD)) attributes |= ATTR_HOLD;
  if (area.is(AREA_DIRECT)) attributes |= ATTR_DIRECT;
}

int sent_msg() {
  return AskChoice("", "WARNING: This message has already been sent! Continue?", {"Yes", "No"}, 1) == 0 ? 1 : 0;
}

bool is_robot(const std::optional<std::string>& name) {
  if (!name) return false;
  bool configured = false;
  for (const UserEntry& user : user_list) {
    if (!user.robot_name || user.robot_name->empty()) continue;
    configured = true;
    if (stricmp(*user.robot_name, *name) == 0) return true;
  }
  return !configured && stricmp("Areafix", *name) == 0;
}

void reply_msg(int kind) {
  if (!have_area()) return;
  const Position home{switch_vars.current_area, CurArea().curr_msg, CurArea().lastread_msg};
  scan_base = 0;
  if (kind & MK_NEW) {
    RefreshMsg(nullptr, 6);
  } else if (CurArea().msg_count == 0 || !message) {
    return;  // nothing to answer
  }
  if (!CurArea().status) return;

  int target = home.area;
  if (kind & MK_OAREA) {
    target = selectarea("Answer In Area");
    if (tumekerr) {
      set_area(home.area);
      return;
    }
  }

  MessagePtr answered = message ? duplicatemsg(*message) : nullptr;
  MessagePtr msg = message ? std::move(message) : std::make_unique<MessageRecord>();
  message = nullptr;
  const uint32_t answered_msgnum = msg->msgnum;
  if (kind & MK_REPLY) msg->text = clearbuffer(msg->text);
  if (kind & MK_NEW) clearmsg(*msg);
  fill_header(*msg, answered.get(), kind);

  if (kind & MK_OAREA) {
    set_area(target);
    if (!CurArea().status) {
      set_area(home.area);
      return;
    }
  }
  fill_header_in_area(*msg, kind, home.curr_msg);

  if (!header_form_done(*msg)) {
    msg.reset();
    if (kind & MK_OAREA) go_back(home);
    restore(home);
    return;
  }
  if (!(kind & MK_NEW)) RefreshMsg(nullptr, 6);
  if (!is_robot(msg->to_name)) MakeTemplateMsg(*msg, answered.get(), home.area, kind | MK_NEW);

  editRet = compose_editor(*msg, (kind & (MK_REPLY | MK_NEW)) ? 0 : 1);
  if (editRet == 1) {
    save_or_keep(*msg);
    if (!(kind & (MK_NEW | MK_OAREA))) link_reply(answered_msgnum, home);
  }
  msg.reset();
  answered.reset();
  // Written mail (or a crosspost that left another area current) means the
  // area is opened again, so that its counts include what was stored.
  if (scan_base || switch_vars.current_area != home.area || (kind & MK_OAREA)) set_area(home.area);
  CurArea().curr_msg = home.curr_msg;
}

void change_msg() {
  if (!have_area() || CurArea().msg_count == 0 || !CurArea().status || !message) return;
  const uint32_t curr = CurArea().curr_msg;
  MessagePtr msg = std::move(message);
  message = nullptr;
  if (((msg->attrib & ATTR_SENT) || (msg->flags & MSG_SCANNED)) && !sent_msg()) {
    message = std::move(msg);
    return;
  }
  msg->attrib &= ~(ATTR_SENT | ATTR_ORPHAN);
  msg->flags &= ~MSG_SCANNED;
  msg->attrib |= ATTR_LOCAL;
  do_lookup = 0;
  scan_base = 0;
  if (header_form_done(*msg)) {
    // The text was fitted to the window for reading; the editor wraps at
    // the margin, the text it has as well as what is typed.
    if (!string_vars.editor) refit_text(*msg, right_margin());
    editRet = compose_editor(*msg, 0);
    if (editRet == 1) save_or_keep(*msg);
  }
  msg.reset();
  // Carbon copies are new messages: opening the area again counts them.
  if (scan_base) set_area(switch_vars.current_area);
  if (curr != 0) CurArea().curr_msg = curr;
}

}  // namespace tumek
