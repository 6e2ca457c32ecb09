/*
 * Checks the trees that BuildThread draws from small reply-link tables. Each test fills a
 * MsgidIndex, asks for the thread of one message and compares the rows, flattened to strings, with
 * the expected picture. The tables cover ordinary branching, an answered message that is absent,
 * loops, and stored links that disagree with the reply ids.
 */
#include "reader/thread_tree.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

using Entry = MsgidIndex::Entry;

Entry entry(uint32_t uid, std::string msgid, std::string reply = "", uint32_t stored_parent = 0,
            std::vector<uint32_t> stored_answers = {}) {
  return Entry{uid, std::move(msgid), std::move(reply), stored_parent, std::move(stored_answers)};
}

MsgidIndex table_of(std::initializer_list<Entry> entries) {
  MsgidIndex index;
  for (const Entry& e : entries) index.put(e);
  return index;
}

// "tree + number" per row; "?" for the missing row.
std::vector<std::string> drawn(const std::vector<ThreadRow>& rows) {
  std::vector<std::string> out;
  for (const ThreadRow& r : rows) out.push_back(r.tree + (r.uid ? std::to_string(r.uid) : "?"));
  return out;
}

using Rows = std::vector<std::string>;

TEST(ThreadTree, AnswersBelowTheirParentsWithBranches) {
  const MsgidIndex index = table_of({
      entry(1, "a"),
      entry(2, "b", "a"),
      entry(3, "c", "b"),
      entry(4, "d", "a"),
      entry(5, "e", "b"),
      entry(6, "f", "d"),
      entry(7, "g"),  // another thread
  });
  // Row 2 has a later sibling, so the rows below it carry the bar; row 4 is the last answer, so 6
  // stands under blanks.
  const Rows want = {"1", "├─2", "│ ├─3", "│ └─5", "└─4", "  └─6"};
  for (uint32_t from : {1u, 3u, 6u}) EXPECT_EQ(drawn(BuildThread(index, from)), want) << from;
  EXPECT_EQ(drawn(BuildThread(index, 7)), Rows{"7"});
  EXPECT_EQ(drawn(BuildThread(index, 99)), Rows{});
}

TEST(ThreadTree, MissingParentKeepsTheShape) {
  const MsgidIndex index = table_of({
      entry(2, "b", "gone"),
      entry(3, "c", "b"),
      entry(4, "d", "gone"),
      entry(5, "e", "elsewhere"),
  });
  // 2 and 4 name the same absent message and become siblings; 5 names another one and stays out.
  EXPECT_EQ(drawn(BuildThread(index, 3)), (Rows{"?", "├─2", "│ └─3", "└─4"}));
  EXPECT_EQ(drawn(BuildThread(index, 5)), (Rows{"?", "└─5"}));
}

TEST(ThreadTree, LoopsShowEachMessageOnce) {
  // 1 and 2 answer each other (colliding MSGIDs or bad stored links).
  const MsgidIndex index = table_of({
      entry(1, "a", "b"),
      entry(2, "b", "a"),
      entry(3, "c", "a"),
      entry(4, "x", "", 4),  // its own parent
  });
  const std::vector<ThreadRow> rows = BuildThread(index, 1);
  // From 1 the walk up stops at 2, since 2's parent is 1 again; the rows are 2, 1 and 3.
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(drawn(BuildThread(index, 4)), Rows{"4"});
}

TEST(ThreadTree, StoredLinksWinAndDeepChainsStopIndenting) {
  MsgidIndex index = table_of({
      entry(1, "a"),
      entry(2, "b"),
      entry(3, "c", "a", 2),
  });
  EXPECT_EQ(drawn(BuildThread(index, 3)), (Rows{"2", "└─3"}));
  MsgidIndex chain;
  for (uint32_t u = 1; u <= 200; ++u) chain.put(entry(u, std::to_string(u), std::to_string(u - 1)));
  const std::vector<ThreadRow> rows = BuildThread(chain, 100);
  ASSERT_EQ(rows.size(), 201u);  // under the missing "0"
  EXPECT_EQ(rows.back().depth, 200);
  // Row k has depth k here, and the drawn lead stops growing at depth kThreadMaxIndent.
  EXPECT_EQ(rows.back().tree, rows[kThreadMaxIndent + 1].tree);
}

}  // namespace
}  // namespace tumek
