// The thread view: the current message's thread as a tree, one row per
// message (sender, subject unless it only repeats the answered one's with
// "Re:", date, marks for unread mail and mail to the user), the current
// message selected; Enter makes the selected message the current one.
#pragma once

#include <cstdint>
#include <string>

#include "reader/thread_tree.h"

namespace tumek {

// What a row shows of one message.
struct ThreadRowInfo {
  bool unread = false;
  bool to_user = false;
  std::string from;
  std::string subject;  // empty when it only repeats the answered one's
  time_t date = 0;
};

// The subject a row shows: empty when `subject` is the answered message's
// with "Re:" before it (any number of them, case and blanks aside).
std::string shown_subject(const std::string& subject, const std::string* answered);

// The text of one row, `width` columns: marks, branches, sender, subject,
// and the date at the right. A row of a message not in the area says so.
std::string thread_row_text(const ThreadRow& row, const ThreadRowInfo* info, int width);

// Runs the view on the current message of the current area. The caller
// redraws the reader's screen.
void thread_view();

}  // namespace tumek
