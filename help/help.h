// The help viewer: one topic of the compiled help file in a pop-up window,
// a page of 14 rows at a time, PgUp/PgDn to turn pages, Escape to close.
// The file stays open from HelpInit to HelpClose.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tumek {

// The topics the program shows.
enum HelpTopic : int { kHelpReader = 0, kHelpEditor = 1, kHelpList = 2, kHelpPicker = 3 };

extern int numTopics;  // topics in the open file's index
// 1 once a help file has been read (not named `setup`: that is an editor
// command).
extern int help_setup;
extern int CurrTopic;  // 0 after HelpInit; nothing else uses it

// Opens the help file and reads its index. A file that cannot be opened
// leaves the viewer without help (false, no message); later DoHelp calls
// then do nothing.
bool HelpInit(std::string_view name);

// Shows the topic until the user closes it. Nothing happens without a help
// file, for a topic outside the index, or for a topic that does not start
// with "*Begin" or lacks its "*End".
void DoHelp(int topic);

// Draws the page that starts at `offset` into the current window.
void DisplayPage(long long offset, int rows);

// Closes the help file (shut-down, tests).
void HelpClose();

struct WindowRec;

// The pop-up of DoHelp, one key at a time (DoHelp reads the keys).
class HelpWindow {
 public:
  // Opens the pop-up on the topic's first page; false (and nothing opened)
  // when DoHelp would show nothing.
  bool open(int topic);
  // PgUp and PgDn turn pages where there is one; other keys do nothing.
  void key(int code);
  // Draws the page shown again (after a resize).
  void redraw();
  // Closes the pop-up and makes the window current that was before.
  void close();
  std::size_t page() const { return page_; }
  std::size_t pages() const { return pages_.size(); }

 private:
  std::vector<long long> pages_;
  std::size_t page_ = 0;
  WindowRec* previous_ = nullptr;
  WindowRec* popup_ = nullptr;
};

}  // namespace tumek
