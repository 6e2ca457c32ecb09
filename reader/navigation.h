// Movement inside the current area: every movement changes the area's
// curr_msg (the main loop then reads and shows that message), with the
// reply-link history `root`/`back` and the last-read bookkeeping `highest`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tumek {

struct MessageRecord;

extern uint32_t root;       // where the current walk along reply links began
extern uint32_t back;       // message before the last jump along a link or to root
extern uint32_t areastart;  // curr_msg on entering the area
extern uint32_t lastfound;  // last search hit; 0 on entering an area
extern int direction;       // 1 after moving backwards, else 0
extern uint32_t oldmsg;     // curr_msg before the event being handled
extern int endMain;         // set to leave the current area
extern int command;         // code of the last event

// Records the last-read position: lastread_msg follows curr_msg (bounded by
// msg_count), and root moves with it.
void highest();
// Moves to message n (raising lastread_msg to it if lower) without touching
// root; used by the reply-link jumps.
void jump_along_link(uint32_t n);
// The non-zero reply links of a message, in slot order.
std::vector<uint32_t> reply_links(const MessageRecord& msg);
// The message `msg` (at position msgn) answers, and its answers: the
// base's stored links where it keeps any, else those derived from the
// MSGID and REPLY control lines. Positions; 0 / empty for none.
uint32_t answered_message(const MessageRecord& msg, uint32_t msgn);
std::vector<uint32_t> answers_of(const MessageRecord& msg, uint32_t msgn);
// The message number at the start of a link pick-list text ("%5ld : ...").
uint32_t link_choice_number(const std::string& text);
// The text shown for one link in the pick list.
std::string link_choice_text(uint32_t number, const std::optional<std::string>& from_name);

// Index of the area next_area (step 1) or prev_area (step -1) goes to from
// `from`; with `scanned`, the first one in that direction with unread mail,
// or the plain neighbour when none has any.
int neighbour_area(int from, int step, bool scanned);

// The number the jump dialog accepts for a typed text: nullopt keeps the
// dialog open, 0 keeps the current message, else the message to go to.
std::optional<uint32_t> jump_target(const std::string& typed, uint32_t msg_count);

}  // namespace tumek
