// A thread as rows of a tree: its root (followed up through the reply
// links, stored or derived), and every answer below the message it answers,
// with the line-drawing characters that show the branches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgtext/msgid_index.h"

namespace tumek {

struct ThreadRow {
  uint32_t uid = 0;  // stored number; 0 for an answered message not in the area
  int depth = 0;
  std::string tree;  // the branches before the row's text
};

// Branches are drawn this many levels deep at most; deeper answers stand
// at that depth, so that a long chain costs no more than a wide one.
constexpr int kThreadMaxIndent = 24;

// The root of `uid`'s thread: parents are followed until there is none or
// a message comes round again.
uint32_t ThreadRoot(const MsgidIndex& index, uint32_t uid);

// The rows of the thread holding `uid`, in reading order: each message
// once, answers below the message they answer, ascending. When the root
// answers a message that is not in the area, an empty row (uid 0) stands
// for that message above it, with every other message answering the same
// one beside the root.
std::vector<ThreadRow> BuildThread(const MsgidIndex& index, uint32_t uid);

}  // namespace tumek
