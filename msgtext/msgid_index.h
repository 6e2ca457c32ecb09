// Reply links of an area derived from its control lines: a message whose
// REPLY value equals another's MSGID answers it. Bases that keep no links
// (a Hudson board, a *.msg area tossed without linking) become walkable this
// way; where a base does keep a link it wins over the derived one. Nothing
// is written to the base.
//
// The table (MsgidIndex) is pure and works on stored numbers, which stay
// put when a delete renumbers the positions. The current area's table is
// built on first need from headers and control lines only, kept while the
// area is open, and brought up to date on each use: messages that came or
// went are read or dropped, and a message written or deleted by the user is
// read again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tumek {

class MsgidIndex {
 public:
  // What the table keeps of one message (all numbers stored numbers; 0 for
  // none). Empty msgid/reply: the message has no such control line.
  struct Entry {
    uint32_t uid = 0;
    std::string msgid;
    std::string reply;
    uint32_t stored_parent = 0;
    std::vector<uint32_t> stored_answers;
  };

  void put(Entry entry);
  void erase(uint32_t uid);
  void clear();
  bool has(uint32_t uid) const { return entries_.count(uid) != 0; }
  size_t size() const { return entries_.size(); }
  // The stored numbers in the table, ascending.
  std::vector<uint32_t> uids() const;

  // The message `uid` answers: its stored link when that names a message
  // in the table, else the message whose MSGID its REPLY names. When several
  // messages carry that MSGID (serials collide), the latest one stored
  // before the answer, else the first after it. 0 for none.
  uint32_t parent(uint32_t uid) const;
  // True when `uid` answers a message that is not in the table: its REPLY
  // matches no MSGID here and no stored link names a message here.
  bool parent_missing(uint32_t uid) const;
  // The messages that answer the same missing message as `uid` (whose
  // parent_missing() is true), `uid` among them, ascending.
  std::vector<uint32_t> answering_missing(uint32_t uid) const;
  // The answers to `uid`, ascending: every message whose parent() it is,
  // and the answers its stored links name.
  std::vector<uint32_t> answers(uint32_t uid) const;

 private:
  const Entry* find(uint32_t uid) const;
  uint32_t derived_parent(const Entry& e) const;
  void build_answers() const;

  std::map<uint32_t, Entry> entries_;
  std::unordered_map<std::string, std::vector<uint32_t>> by_msgid_;  // ascending
  // parent -> answers, rebuilt after a change when first asked.
  mutable std::unordered_map<uint32_t, std::vector<uint32_t>> answers_;
  mutable bool answers_valid_ = false;
};

// The MSGID and REPLY values among the control lines at the head of a
// message text (`lines` as the base gives them, each with its line feed).
// Reading may stop at the first line that is no control line; the result
// says whether it may (true) or needs more lines (false).
struct ControlIds {
  std::string msgid;
  std::string reply;
};
bool take_control_ids(std::string_view line, ControlIds& ids);

// The current area's table, brought up to date with the area as it is
// now (built from all headers on the first call after the area opened).
const MsgidIndex& AreaMsgidIndex();
// The area was closed or another opened: the table is dropped.
void ForgetMsgidIndex();
// The message with stored number `uid` was written or deleted: it is read
// again (or dropped) on the next use.
void MsgidIndexChanged(uint32_t uid);
// Messages read to build or update tables since the start (for tests and
// benchmarks).
uint64_t msgid_index_reads();

// The reply links of message n of the current area in positions: stored
// ones where the message has any, else derived ones.
uint32_t ThreadParent(uint32_t msgn);
std::vector<uint32_t> ThreadAnswers(uint32_t msgn);

}  // namespace tumek
