// Building the rows of a thread tree from the reply-link table.
#include "reader/thread_tree.h"

#include <algorithm>
#include <unordered_set>

namespace tumek {

namespace {

constexpr char kBranch[] = "\u251C\u2500";     // ├─  an answer with more below it
constexpr char kLastBranch[] = "\u2514\u2500";  // └─  the last answer
constexpr char kPassing[] = "\u2502 ";          // │   a branch going on past this row
constexpr char kBlank[] = "  ";

struct Pending {
  uint32_t uid;
  int depth;
  std::string lead;  // what the rows below this one's parent start with
  bool last;
};

// Adds the rows of the subtrees of `tops` (siblings at `depth`).
void add_subtrees(const MsgidIndex& index, const std::vector<uint32_t>& tops, int depth, const std::string& lead,
                  std::unordered_set<uint32_t>& seen, std::vector<ThreadRow>& rows) {
  // Depth first without recursion: a chain of answers may be long.
  std::vector<Pending> stack;
  for (size_t i = tops.size(); i-- > 0;) stack.push_back({tops[i], depth, lead, i + 1 == tops.size()});
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(p.uid).second) continue;
    rows.push_back({p.uid, p.depth, p.depth > 0 ? p.lead + (p.last ? kLastBranch : kBranch) : p.lead});
    std::vector<uint32_t> answers = index.answers(p.uid);
    std::erase_if(answers, [&](uint32_t a) { return seen.count(a) != 0; });
    const bool deeper = p.depth > 0 && p.depth < kThreadMaxIndent;
    const std::string below = deeper ? p.lead + (p.last ? kBlank : kPassing) : p.lead;
    for (size_t i = answers.size(); i-- > 0;) stack.push_back({answers[i], p.depth + 1, below, i + 1 == answers.size()});
  }
}

}  // namespace

uint32_t ThreadRoot(const MsgidIndex& index, uint32_t uid) {
  std::unordered_set<uint32_t> seen{uid};
  for (uint32_t p = index.parent(uid); p != 0 && seen.insert(p).second; p = index.parent(p)) uid = p;
  return uid;
}

std::vector<ThreadRow> BuildThread(const MsgidIndex& index, uint32_t uid) {
  std::vector<ThreadRow> rows;
  if (!index.has(uid)) return rows;
  const uint32_t root = ThreadRoot(index, uid);
  std::unordered_set<uint32_t> seen;
  if (!index.parent_missing(root)) {
    add_subtrees(index, {root}, 0, "", seen, rows);
    return rows;
  }
  // The answered message is not here: it gets an empty row, and the others
  // that answer it stand beside the root.
  std::vector<uint32_t> tops = index.answering_missing(root);
  rows.push_back({0, 0, ""});
  add_subtrees(index, tops, 1, "", seen, rows);
  return rows;
}

}  // namespace tumek
