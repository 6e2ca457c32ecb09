// The search over every area: a text (or a POSIX extended regular
// expression) looked for in the headers, or in headers and text, of all
// areas, with the running count and the area being searched shown and
// Escape to stop; it ends in a list of hits (area, number, sender, subject,
// date). Enter opens a hit in its area; Escape there comes back to the
// list; Escape in the list leaves it. The list is kept until the next
// all-area search.
#pragma once

#include <regex.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bmg.h"
#include "msgtext/stored_scan.h"

namespace tumek {

// `text` with every character in the form case-insensitive comparisons use;
// bytes that are not UTF-8 stay as they are.
std::string folded(std::string_view text);

// What a search looks for: plain text found ignoring case, or a regular
// expression matched against text folded the same way.
class TextMatcher {
 public:
  TextMatcher() = default;
  ~TextMatcher();
  TextMatcher(const TextMatcher&) = delete;
  TextMatcher& operator=(const TextMatcher&) = delete;
  // False, with the reason in `error`, for a regular expression that does
  // not compile.
  bool set(std::string_view pattern, bool regex, std::string* error);
  bool matches(std::string_view text) const;
  bool is_regex() const { return compiled_; }
  // The look at stored text bytes for the plain pattern, where that look
  // finds all it would find in the text as shown; else null.
  const StoredTextScan* stored_scan() const;

 private:
  std::string plain_;  // folded
  BmgPattern prepared_;  // plain_, for the plain search
  std::optional<StoredTextScan> scan_;
  regex_t re_{};
  bool compiled_ = false;
};

struct AllSearchHit {
  int area = 0;      // index in the area list
  uint32_t uid = 0;  // the number the base stores it under
  uint32_t msgn = 0;  // its position when found
  std::string from;
  std::string subject;
  time_t date = 0;
};

// The text of one row of the hit list, `width` columns.
std::string allsearch_row_text(const AllSearchHit& hit, std::string_view area, int width);

// Looks through every area that opens; `poll` is asked before each
// message with the area index and the hits so far, and stops the walk with
// true. No area is left open; the last-read positions are not touched.
std::vector<AllSearchHit> search_all_areas(const TextMatcher& matcher, bool with_text,
                                           const std::function<bool(int area, size_t hits)>& poll);

// The command in the reader (the current area is left and entered again).
void run_allsearch();
// The command in the area picker: no area is open. The result is the area
// of the hit Enter chose, which the picker then opens, positioned on it;
// -1 when none was chosen.
int run_allsearch_from_picker();
// The picker calls this as it opens: after a hit chosen there was read and
// left, the list is shown again (result as above); else -1 at once.
int resume_allsearch_in_picker();

}  // namespace tumek
