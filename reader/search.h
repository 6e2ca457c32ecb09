// Looking through the messages of the current area for a text: the full
// search of header and text, the header search, and the scans for mail to
// the user in the current area and through all areas. Each shows a progress
// window, stops on Escape, and leaves the reader on the message found; run
// again with the same text on the last hit, it goes on from there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "msgbase/msgrec.h"

namespace tumek {

// What is looked at in each message.
enum class SearchScope {
  whole,      // recipient, sender, subject, then every text line
  header,     // recipient, sender and subject (the header only is read)
  recipient,  // the recipient name (the header only is read)
};

// The text a command searched for last time, kept per command.
struct SearchMemory {
  std::string current;   // offered again at the next prompt
  std::string previous;  // what the last run looked for
};

// Where a walk begins and which way it goes (+1 forwards, -1 backwards).
struct SearchWalk {
  uint32_t from = 0;
  int step = 1;
};

// The start of `search` and `hdrsearch` for `text`: after the last hit when
// the text is the previous one (ignoring case) and the reader still stands
// on that hit, else at the current message itself (`lastfound` then
// becomes 0 and the text the previous one). Nothing to walk: nullopt.
std::optional<SearchWalk> keyword_start(SearchMemory& memory, const std::string& text, uint32_t curr,
                                        uint32_t count, int direction);
// The start of the personal-mail scans: after the current message,
// forwards, or at the first message of an area where nothing has been read
// (`lastread` 0) while the reader is at its start; a different name, or
// having moved off the last hit, starts a new scan (`lastfound` becomes 0).
std::optional<SearchWalk> personal_start(SearchMemory& memory, const std::string& name, uint32_t curr,
                                         uint32_t count, uint32_t lastread);

struct SearchHit {
  uint32_t msgn = 0;
  MessagePtr msg;               // read whole, ready to show
  TextLine* line = nullptr;     // the matching text line (marked as a block), or null for the header
};

// Polled before each message with its number; true stops the walk.
using SearchPoll = std::function<bool(uint32_t msgn)>;

// Walks the current area from `walk.from` in its direction up to message
// `count` or down to 1, looking for the stored pattern (bmg_setsearch) in
// what `scope` names. An absent field or line never matches.
std::optional<SearchHit> find_message(SearchWalk walk, uint32_t count, SearchScope scope, const SearchPoll& poll);

// The reader's commands.
void run_search();
void run_hdrsearch();
void run_spmail();
void run_pmail();

}  // namespace tumek
