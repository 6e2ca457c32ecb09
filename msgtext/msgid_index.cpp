// The MSGID/REPLY table of reply links and the current area's copy of it.
#include "msgtext/msgid_index.h"

#include <algorithm>
#include <optional>
#include <set>

#include "config/area.h"
#include "config/settings.h"
#include "core/strextra.h"
#include "msgbase/msgrec.h"

namespace tumek {

namespace {

// Keeps the list ascending and without duplicates. The binary searches in remove_value and
// derived_parent depend on that order.
void insert_sorted(std::vector<uint32_t>& v, uint32_t x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it == v.end() || *it != x) v.insert(it, x);
}

void remove_value(std::vector<uint32_t>& v, uint32_t x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it != v.end() && *it == x) v.erase(it);
}

// A value as compared: blanks around it do not count.
std::string id_value(std::string_view text) { return std::string(striptwhite(striplwhite(text))); }

}  // namespace

// An entry already held under this uid goes first: emplace would leave it in place, and its old
// MSGID would still lead to the uid. Both ids are trimmed here so that lookups can compare them
// exactly.
void MsgidIndex::put(Entry entry) {
  erase(entry.uid);
  entry.msgid = id_value(entry.msgid);
  entry.reply = id_value(entry.reply);
  if (!entry.msgid.empty()) insert_sorted(by_msgid_[entry.msgid], entry.uid);
  const uint32_t uid = entry.uid;
  entries_.emplace(uid, std::move(entry));
  answers_valid_ = false;
}

// The MSGID list is cleaned before the entry goes, since the entry holds the key to that list. A
// list left empty is dropped with its key.
void MsgidIndex::erase(uint32_t uid) {
  auto it = entries_.find(uid);
  if (it == entries_.end()) return;
  if (!it->second.msgid.empty()) {
    auto ids = by_msgid_.find(it->second.msgid);
    if (ids != by_msgid_.end()) {
      remove_value(ids->second, uid);
      if (ids->second.empty()) by_msgid_.erase(ids);
    }
  }
  entries_.erase(it);
  answers_valid_ = false;
}

void MsgidIndex::clear() {
  entries_.clear();
  by_msgid_.clear();
  answers_.clear();
  answers_valid_ = false;
}

std::vector<uint32_t> MsgidIndex::uids() const {
  std::vector<uint32_t> out;
  out.reserve(entries_.size());
  for (const auto& [uid, e] : entries_) out.push_back(uid);
  return out;
}

const MsgidIndex::Entry* MsgidIndex::find(uint32_t uid) const {
  auto it = entries_.find(uid);
  return it == entries_.end() ? nullptr : &it->second;
}

// Finds the original through the REPLY text alone. With uids 3, 8 and 12 sharing the MSGID, an
// answer with uid 10 gets 8, the nearest below it.
uint32_t MsgidIndex::derived_parent(const Entry& e) const {
  if (e.reply.empty()) return 0;
  auto ids = by_msgid_.find(e.reply);
  if (ids == by_msgid_.end()) return 0;
  const std::vector<uint32_t>& same = ids->second;
  // The original was stored before its answer; a collision is settled for
  // the nearest such message.
  auto below = std::lower_bound(same.begin(), same.end(), e.uid);
  if (below != same.begin()) return *std::prev(below);
  // Nothing lower has the id, so the lowest other holder is taken: for uid 2 and holders 3 and 8
  // that is 3. A message that answers its own MSGID is not its own parent.
  for (uint32_t u : same)
    if (u != e.uid) return u;
  return 0;
}

// The link stored in the base wins while its target is in the table; a link to itself or to an
// absent message falls back to REPLY.
uint32_t MsgidIndex::parent(uint32_t uid) const {
  const Entry* e = find(uid);
  if (e == nullptr) return 0;
  if (e->stored_parent != 0 && e->stored_parent != uid && has(e->stored_parent)) return e->stored_parent;
  return derived_parent(*e);
}

// True only when the message names an original, by link or REPLY, and neither leads to one in the
// table. A link to itself does not count as naming one.
bool MsgidIndex::parent_missing(uint32_t uid) const {
  const Entry* e = find(uid);
  if (e == nullptr || parent(uid) != 0) return false;
  return (e->stored_parent != 0 && e->stored_parent != uid) || !e->reply.empty();
}

// Groups the messages whose common original is absent, in ascending order. Without a REPLY text
// there is nothing to match on, so the message stands alone.
std::vector<uint32_t> MsgidIndex::answering_missing(uint32_t uid) const {
  const Entry* e = find(uid);
  if (e == nullptr) return {};
  if (e->reply.empty()) return {uid};
  std::vector<uint32_t> out;
  for (const auto& [u, other] : entries_)
    if (other.reply == e->reply && parent_missing(u)) out.push_back(u);
  return out;
}

// Inverts parent() over the whole table, so any put or erase makes the result outdated: a new
// message can become the parent of older ones.
void MsgidIndex::build_answers() const {
  answers_.clear();
  for (const auto& [uid, e] : entries_) {
    if (const uint32_t p = parent(uid)) answers_[p].push_back(uid);  // ascending: map order
  }
  answers_valid_ = true;
}

// Merges the answers found through parent() with those the base stores. Derived 4 and 9 with
// stored 7 and 9 give 4, 7, 9. The merge works on a copy, so the cached lists stay purely derived.
std::vector<uint32_t> MsgidIndex::answers(uint32_t uid) const {
  if (!answers_valid_) build_answers();
  std::vector<uint32_t> out;
  if (auto it = answers_.find(uid); it != answers_.end()) out = it->second;
  if (const Entry* e = find(uid)) {
    for (uint32_t a : e->stored_answers)
      if (a != uid && has(a)) insert_sorted(out, a);
  }
  return out;
}

// Returns true once the control lines are over, which tells the caller to stop. An AREA line or an
// unrelated control line gives false and changes nothing.
bool take_control_ids(std::string_view line, ControlIds& ids) {
  if (line.empty()) return true;
  if (line[0] != '\x01') {
    // An echomail *.msg text may begin with its AREA line.
    return line.substr(0, 5) != "AREA:";
  }
  std::string_view kw = line.substr(1);
  // Runs only after a six-character keyword has matched, so the offset is within the line. Without
  // a line end, the value is all the rest.
  auto value = [&] { return id_value(kw.substr(6, kw.substr(6).find('\n'))); };
  if (kw.substr(0, 6) == "MSGID:") ids.msgid = value();
  else if (kw.substr(0, 6) == "REPLY:") ids.reply = value();
  return false;
}

// ---- The current area's table ----

namespace {

struct AreaTable {
  int area = -1;  // the area it was built for; -1: none
  MsgidIndex index;
  std::set<uint32_t> stale;  // written or deleted since read
  // Whether the base gives MSGID and REPLY with a header read; unknown
  // until the first message is read.
  std::optional<bool> ids_in_header;
  // The area's stored numbers by position when the table was last brought
  // up to date: the same again with nothing stale, the table is too.
  std::vector<uint32_t> numbers;
};

AreaTable table;
uint64_t reads = 0;

bool have_open_area() {
  // The index is checked before CurArea() is called.
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size() &&
         CurArea().status != 0;
}

std::vector<uint32_t> uids_of(const MsgBaseOps& base, const std::vector<uint32_t>& positions) {
  std::vector<uint32_t> out;
  for (uint32_t n : positions)
    if (n != 0)
      if (uint32_t u = base.MsgnToUid(n)) out.push_back(u);
  return out;
}

// Reads the control lines at the head of message n's text.
ControlIds ids_from_text(const MsgBaseOps& base, uint32_t n) {
  ControlIds ids;
  std::string pending;
  while (std::optional<std::string> piece = base.ReadText(n)) {
    if (piece->empty()) break;
    pending += *piece;
    // A line may come in several pieces and is parsed when its end arrives. The 4096 limit keeps
    // text without line ends from piling up.
    if (pending.back() != '\n' && pending.size() < 4096) continue;  // the rest of the line follows
    if (take_control_ids(pending, ids)) break;
    pending.clear();
  }
  base.MsgClose();
  return ids;
}

std::optional<MsgidIndex::Entry> read_entry(const MsgBaseOps& base, uint32_t n) {
  ++reads;
  // While it is unknown where the ids are, the cheaper header read is tried first.
  const bool header_only = table.ids_in_header.value_or(true);
  MessagePtr msg = base.ReadHeader(n, header_only ? RD_HEADER_ONLY : RD_WITH_TEXT);
  if (!msg) {
    base.MsgClose();
    return std::nullopt;
  }
  if (!table.ids_in_header) {
    // The first message read decides for the whole area, until ForgetMsgidIndex. If the ids are in
    // the text, this message is read again with it, as ids_from_text needs.
    table.ids_in_header = (msg->flags & MSG_IDS_IN_HEADER) != 0;
    if (!*table.ids_in_header) {
      msg = base.ReadHeader(n, RD_WITH_TEXT);
      if (!msg) {
        base.MsgClose();
        return std::nullopt;
      }
    }
  }
  MsgidIndex::Entry e;
  e.uid = msg->msgnum;
  if (*table.ids_in_header) {
    e.msgid = msg->msgid.value_or("");
    e.reply = msg->reply.value_or("");
    base.MsgClose();
  } else {
    ControlIds ids = ids_from_text(base, n);
    e.msgid = std::move(ids.msgid);
    e.reply = std::move(ids.reply);
  }
  // Links come as message numbers, which shift when messages are deleted, so they are kept as
  // uids.
  e.stored_parent = msg->reply_to != 0 ? base.MsgnToUid(msg->reply_to) : 0;
  e.stored_answers = uids_of(base, std::vector<uint32_t>(msg->replies.begin(), msg->replies.end()));
  return e;
}

void bring_up_to_date() {
  const MsgBaseOps& base = CurBase();
  if (table.area != switch_vars.current_area) {
    ForgetMsgidIndex();
    table.area = switch_vars.current_area;
  }
  const uint32_t count = CurArea().msg_count;
  std::vector<uint32_t> now;
  now.reserve(count);
  for (uint32_t n = 1; n <= count; ++n) now.push_back(base.MsgnToUid(n));
  // With numbers 11, 12, 13 and nothing stale, the same list again ends here. If 12 has gone and
  // 14 has come, only 12 is erased and only 14 is read.
  if (table.stale.empty() && now == table.numbers) return;
  // The copy is sorted for searching; the original must stay in position order for the reading
  // loop and the next comparison.
  std::vector<uint32_t> sorted = now;
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t uid : table.index.uids())
    if (!std::binary_search(sorted.begin(), sorted.end(), uid) || table.stale.count(uid)) table.index.erase(uid);
  table.stale.clear();
  bool all_read = true;  // else the ones that could not be read are tried again
  for (uint32_t n = 1; n <= count; ++n) {
    const uint32_t uid = now[n - 1];
    if (uid == 0 || table.index.has(uid)) continue;
    if (std::optional<MsgidIndex::Entry> e = read_entry(base, n)) {
      // The entry must be filed under the uid that has() is asked for, or it would be read again
      // on later passes.
      e->uid = uid;
      table.index.put(std::move(*e));
    } else {
      all_read = false;
    }
  }
  if (all_read) table.numbers = std::move(now);
  else table.numbers.clear();
}

}  // namespace

// The reference is to the one shared table, whose contents change with later calls and with the
// current area.
const MsgidIndex& AreaMsgidIndex() {
  if (!have_open_area()) {
    ForgetMsgidIndex();
    return table.index;
  }
  bring_up_to_date();
  return table.index;
}

void ForgetMsgidIndex() {
  table.area = -1;
  table.index.clear();
  table.stale.clear();
  table.ids_in_header.reset();
  table.numbers.clear();
}

// Only marks the uid; the reading waits for the next AreaMsgidIndex(). With no table built there
// is nothing to mark, as building reads everything.
void MsgidIndexChanged(uint32_t uid) {
  if (table.area >= 0) table.stale.insert(uid);
}

uint64_t msgid_index_reads() { return reads; }

// Takes and gives message numbers, going through uids in between; 0 means no parent.
uint32_t ThreadParent(uint32_t msgn) {
  if (!have_open_area() || msgn == 0) return 0;
  const MsgBaseOps& base = CurBase();
  const uint32_t uid = base.MsgnToUid(msgn);
  if (uid == 0) return 0;
  const uint32_t p = AreaMsgidIndex().parent(uid);
  return p != 0 ? base.UidToMsgn(p) : 0;
}

std::vector<uint32_t> ThreadAnswers(uint32_t msgn) {
  std::vector<uint32_t> out;
  if (!have_open_area() || msgn == 0) return out;
  const MsgBaseOps& base = CurBase();
  const uint32_t uid = base.MsgnToUid(msgn);
  if (uid == 0) return out;
  for (uint32_t a : AreaMsgidIndex().answers(uid))
    if (uint32_t n = base.UidToMsgn(a)) out.push_back(n);
  return out;
}

}  // namespace tumek
