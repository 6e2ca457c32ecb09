// Deleting a message: link repair around the base's delete.
#include "reader/delete.h"

#include <algorithm>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/msgid_index.h"

namespace tumek {
namespace {

bool have_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// One link of another message that pointed at the deleted one: the message
// number, and the reply slot (-1 for its reply_to).
struct LinkEdit {
  uint32_t msgn;
  int slot;
};

// Sets the links of `edits` to `value` (0 to cut them, n to put them back).
void set_links(const std::vector<LinkEdit>& edits, uint32_t value) {
  const MsgBaseOps& base = CurBase();
  for (const LinkEdit& e : edits) {
    MessagePtr linked = base.ReadHeader(e.msgn, RD_HEADER_ONLY);
    if (!linked) continue;
    if (e.slot < 0) linked->reply_to = value;
    else linked->replies[static_cast<size_t>(e.slot)] = value;
    base.WriteHeader(*linked, WR_HEADER_ONLY);
  }
}

// The links of other messages that name message n, as `msg` (the header of
// n) points to them: its answers' reply_to, and the slots of the message it
// answers that hold n.
std::vector<LinkEdit> links_to(const MessageRecord& msg, uint32_t n) {
  std::vector<LinkEdit> edits;
  const MsgBaseOps& base = CurBase();
  for (uint32_t reply : msg.replies) {
    if (reply == 0 || reply == n) continue;
    MessagePtr answer = base.ReadHeader(reply, RD_HEADER_ONLY);
    if (answer && answer->reply_to == n) edits.push_back({reply, -1});
  }
  if (msg.reply_to != 0 && msg.reply_to != n) {
    if (MessagePtr parent = base.ReadHeader(msg.reply_to, RD_HEADER_ONLY)) {
      for (int slot = 0; slot < kMaxReplies; ++slot) {
        if (parent->replies[static_cast<size_t>(slot)] == n) edits.push_back({msg.reply_to, slot});
      }
    }
  }
  return edits;
}

}  // namespace

bool delete_message(uint32_t n) {
  if (!have_area() || !CurArea().status) return false;
  message = KillMsg(std::move(message));
  const MsgBaseOps& base = CurBase();
  MessagePtr doomed = base.ReadHeader(n, RD_HEADER_ONLY);
  if (!doomed) return false;
  const uint32_t msgnum = doomed->msgnum;
  // Links are cut before the message goes: after the delete its number
  // names another message. A delete that fails puts them back.
  const std::vector<LinkEdit> edits = links_to(*doomed, n);
  doomed.reset();
  std::vector<uint32_t> linked;
  for (const LinkEdit& e : edits) linked.push_back(base.MsgnToUid(e.msgn));
  set_links(edits, 0);
  if (!base.Delete(msgnum)) {
    set_links(edits, n);
    base.MsgClose();
    return false;
  }
  // The reply-link table reads the linked messages again.
  MsgidIndexChanged(msgnum);
  for (uint32_t uid : linked) MsgidIndexChanged(uid);
  MsgArea& area = CurArea();
  const uint32_t lastread = area.lastread_msg;
  base.AreaClose();
  const uint32_t m = base.AreaOpen(area);
  area.msg_count = m;
  if (n != 0 && n < m) area.curr_msg = n;
  else if (n == 0 && m > 1) area.curr_msg = 1;
  else area.curr_msg = m;
  // Opening read the stored last-read position; the one in hand stands,
  // one lower when it lay at or above the deleted message.
  area.lastread_msg = std::min(lastread >= n && lastread > 0 ? lastread - 1 : lastread, m);
  return true;
}

}  // namespace tumek
