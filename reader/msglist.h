// The message list: the messages of the current area one per row (number,
// sender, recipient, subject) from the current message on, with a bar the
// user moves, marks set with Space, the marked (or the highlighted) messages
// deleted with Del, and Enter making the highlighted one current. Only the
// rows on the screen are ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tumek {

// The cached header of one visible row.
struct ListEntry {
  int marked = 0;
  uint32_t msgn = 0;  // 0: no message on this row
  uint32_t uid = 0;   // the number the base stores it under
  std::string to_name;
  int32_t to_net = 0, to_node = 0;
  std::string from_name;
  int32_t from_net = 0, from_node = 0;
  std::string subject;
};

// The text of a row, `width` cells: number (the base's own with
// `real_numbers`), the mark, sender, recipient (left out with `long_subj`)
// and subject.
std::string list_row_text(const ListEntry& entry, bool long_subj, bool real_numbers, int width);

// Runs the list on the current area; Enter makes the highlighted message
// the area's current one. The caller redraws the reader's screen.
void do_list();

// Headers the list has read since the program started (each visible row
// read costs one).
uint64_t list_headers_read();

}  // namespace tumek
