// Movements of the reader inside the current area.
#include "reader/navigation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/area.h"
#include "config/settings.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgtext/msgid_index.h"
#include "reader/commands.h"

namespace tumek {

uint32_t root = 0;
uint32_t back = 0;
uint32_t areastart = 0;
uint32_t lastfound = 0;
int direction = 0;
uint32_t oldmsg = 0;
int endMain = 0;
int command = 0;

namespace {

bool have_area() {
  return switch_vars.current_area >= 0 &&
         static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

}  // namespace

void highest() {
  if (!have_area()) return;
  MsgArea& a = CurArea();
  // This assigns, not raises: going from message 10 to 4 and then right leaves lastread_msg at 5.
  // jump_along_link is the one that only raises it.
  a.lastread_msg = std::min(a.curr_msg, a.msg_count);
  root = a.curr_msg;
}

void right() {
  if (!have_area()) return;
  direction = 0;
  MsgArea& a = CurArea();
  if (a.curr_msg < a.msg_count) ++a.curr_msg;
  // Called even when the step was stopped at the last message, so that message is recorded as
  // read.
  highest();
}

// Moves root along but leaves lastread_msg alone, so stepping back does not make messages unread.
void left() {
  if (!have_area()) return;
  direction = 1;
  MsgArea& a = CurArea();
  if (a.curr_msg > 1) --a.curr_msg;
  root = a.curr_msg;
}

// Touches neither root nor lastread_msg, so go_root still leads back to where the walk began.
void first() {
  if (!have_area()) return;
  CurArea().curr_msg = CurArea().lowest;
}

void slast() {
  if (!have_area()) return;
  CurArea().curr_msg = CurArea().msg_count;
  highest();
}

void go_last() {
  if (!have_area()) return;
  MsgArea& a = CurArea();
  // Where nothing has been read yet (last-read 0) that is the first message.
  a.curr_msg = a.msg_count == 0 ? 0 : std::clamp<uint32_t>(a.lastread_msg, 1, a.msg_count);
  root = a.curr_msg;
}

void astart() {
  if (!have_area()) return;
  MsgArea& a = CurArea();
  // The area may have shrunk since it was entered, hence the bound.
  a.curr_msg = std::min(areastart, a.msg_count);
  highest();
}

void jump_along_link(uint32_t n) {
  MsgArea& a = CurArea();
  a.curr_msg = n;
  a.lastread_msg = std::max(a.lastread_msg, n);
}

uint32_t answered_message(const MessageRecord& msg, uint32_t msgn) {
  return msg.reply_to != 0 ? msg.reply_to : ThreadParent(msgn);
}

std::vector<uint32_t> answers_of(const MessageRecord& msg, uint32_t msgn) {
  std::vector<uint32_t> links = reply_links(msg);
  return links.empty() ? ThreadAnswers(msgn) : links;
}

// Leaves back, root and lastread_msg as they are, unlike go_next; 0 means nothing is answered and
// there is no move.
void link_from() {
  if (!have_area() || !message) return;
  if (const uint32_t to = answered_message(*message, CurArea().curr_msg)) CurArea().curr_msg = to;
}

void go_next() {
  if (!have_area() || !message) return;
  const std::vector<uint32_t> answers = answers_of(*message, CurArea().curr_msg);
  if (answers.empty()) return;
  // Set only once an answer is known, so a failed jump keeps the earlier way back.
  back = CurArea().curr_msg;
  jump_along_link(answers[0]);
}

void go_root() {
  if (!have_area()) return;
  // Saved before the move, so go_back can return to the message left here.
  back = CurArea().curr_msg;
  CurArea().curr_msg = root;
  highest();
}

void go_back() {
  if (!have_area()) return;
  CurArea().curr_msg = back;
  // highest() also moves root to this message, so go_root afterwards stays here.
  highest();
}

void view() {
  switch_vars.ShowNotes = !switch_vars.ShowNotes;
  message = KillMsg(std::move(message));
}

std::vector<uint32_t> reply_links(const MessageRecord& msg) {
  std::vector<uint32_t> links;
  for (uint32_t r : msg.replies) {
    // Empty slots are skipped and do not end the list: 0, 25, 0, 31 gives 25 and 31.
    if (r != 0) links.push_back(r);
  }
  return links;
}

std::string link_choice_text(uint32_t number, const std::optional<std::string>& from_name) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5ld : ", static_cast<long>(number));
  const std::string_view name = from_name ? std::string_view(*from_name) : std::string_view();
  return buf + std::string(name.substr(0, TextFit(name, 22)));
}

uint32_t link_choice_number(const std::string& text) {
  // strtoul skips the leading blanks and stops at the blank before the colon, so digits in the
  // sender's name do not matter.
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

int neighbour_area(int from, int step, bool scanned) {
  const int n = static_cast<int>(arealist.size());
  if (n < 2) return from;
  // The remainder of a negative number is negative in C++, so n is added: from area 0 of 4, step
  // -1 gives 3.
  auto wrap = [n](int i) { return ((i % n) + n) % n; };
  const int plain = wrap(from + step);
  if (!scanned) return plain;
  // `from` must be a valid index, since coming back to it ends the loop. Its own unread mail is
  // not considered.
  for (int i = plain; i != from; i = wrap(i + step)) {
    const MsgArea& a = arealist[static_cast<size_t>(i)];
    if (a.lastread_msg < a.msg_count) return i;
  }
  return plain;
}

std::optional<uint32_t> jump_target(const std::string& typed, uint32_t msg_count) {
  size_t i = 0;
  while (i < typed.size() && typed[i] == ' ') ++i;
  if (i == typed.size()) return 0;
  char* end = nullptr;
  const long n = std::strtol(typed.c_str() + i, &end, 10);
  if (end == typed.c_str() + i) return 0;  // no digits: like an empty field
  if (n == 0) return 0;
  // A number too large for long comes back from strtol as the largest long and fails this same
  // test. Text after the digits is ignored, so "7x" gives 7.
  if (n < 0 || static_cast<unsigned long>(n) > msg_count) return std::nullopt;
  return static_cast<uint32_t>(n);
}

}  // namespace tumek
