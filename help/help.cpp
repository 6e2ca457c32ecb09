// The help viewer over the compiled help file (layout in help/helpfile.h).
#include "help/help.h"

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/colors.h"
#include "help/helpfile.h"
#include "screen/events.h"
#include "screen/keydecode.h"
#include "screen/win.h"

namespace tumek {

int numTopics = 0;
int help_setup = 0;
int CurrTopic = 0;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Null means no help file; opening a topic and drawing a page both test for it first.
std::unique_ptr<std::FILE, FileCloser> help;
std::vector<uint32_t> topics;
// Each read_line overwrites this, and ends_page judges whatever was read last, so it has to follow
// a successful read.
std::string page_line;  // the line being read

constexpr int kPageRows = 14;
constexpr int kPopupWidth = 60;
constexpr int kPopupHeight = 18;
constexpr int kTextRight = 54;

bool seek(long long offset) { return fseeko(help.get(), static_cast<off_t>(offset), SEEK_SET) == 0; }
bool read_line() { return read_help_piece(help.get(), page_line); }
bool ends_page() { return help_marker(page_line, kHelpPage) || help_marker(page_line, kHelpEnd); }

// The starts of the topic's pages; empty when the topic cannot be shown.
std::vector<long long> find_pages(int topic) {
  // The topic's offset leads to its "*Begin" line, so the first page starts where the file stands
  // once that line is read.
  if (!seek(topics[static_cast<size_t>(topic)]) || !read_line() || !help_marker(page_line, kHelpBegin)) return {};
  std::vector<long long> pages{ftello(help.get())};
  for (;;) {
    if (!read_line()) return {};  // no "*End": the topic is not shown
    if (help_marker(page_line, kHelpEnd)) return pages;
    // Pages beyond kHelpMaxPages get no entry, yet the scan goes on, because the topic can be
    // shown only if its "*End" is found.
    if (help_marker(page_line, kHelpPage) && pages.size() < kHelpMaxPages) pages.push_back(ftello(help.get()));
  }
}

}  // namespace

bool HelpInit(std::string_view name) {
  HelpClose();
  help.reset(std::fopen(std::string(name).c_str(), "rb"));
  if (!help) return false;
  unsigned char header[kHelpHeaderSize] = {};
  size_t got = std::fread(header, 1, sizeof header, help.get());
  // The count is stored low byte first: bytes 02 01 give 2 + 256 = 258. A header cut short gives 0
  // topics, and the file still counts as opened.
  size_t count = got == sizeof header ? (header[3] | (header[4] << 8)) : 0;
  // An index cut short by the end of the file keeps the offsets it has.
  unsigned char offset[4];
  // Offsets are low byte first too: 10 02 00 00 is 528. The top byte is made unsigned before its
  // shift, since 0x80 or more moved up 24 bits does not fit a 32-bit int.
  while (topics.size() < count && std::fread(offset, 1, sizeof offset, help.get()) == sizeof offset)
    topics.push_back(offset[0] | (offset[1] << 8) | (offset[2] << 16) | (uint32_t{offset[3]} << 24));
  numTopics = static_cast<int>(topics.size());
  help_setup = 1;
  CurrTopic = 0;
  return true;
}

void HelpClose() {
  help.reset();
  topics.clear();
  numTopics = 0;
  help_setup = 0;
}

void DisplayPage(long long offset, int rows) {
  if (!help || !seek(offset)) return;
  WClear(0, 0, kTextRight, kPageRows, cm[HelpNorm]);
  for (int row = 0; row < rows; ++row) {
    if (!read_line() || ends_page()) break;
    std::string_view text = help_piece_text(page_line);
    // The loop still moves on to the next row, so an empty line leaves a blank row on the page.
    if (text.empty()) continue;
    if (help_marker(text, kHelpHigh))
      WWriteStr(0, row, cm[HelpTitle], text.substr(kHelpHigh.size()));
    else
      WWriteStr(0, row, cm[HelpNorm], text);
  }
}

bool HelpWindow::open(int topic) {
  if (!help || topic < 0 || topic >= numTopics) return false;
  // The pages are looked up before any window exists, so a topic that cannot be shown leaves the
  // screen as it was.
  pages_ = find_pages(topic);
  if (pages_.empty()) return false;
  // Taken before the pop-up is made, so that close can return to the window that was current until
  // then.
  previous_ = Wtop();
  popup_ = WPopUp(kPopupWidth, kPopupHeight, WND_INSET | WND_SHADOW, cm[HelpBorder], cm[HelpNorm]);
  if (!popup_) return false;
  WTitle(" Help ", cm[HelpTitle]);
  page_ = 0;
  DisplayPage(pages_[page_], kPageRows);
  return true;
}

void HelpWindow::key(int code) {
  if (code == kKeyPgUp && page_ > 0)
    DisplayPage(pages_[--page_], kPageRows);
  else if (code == kKeyPgDn && page_ + 1 < pages_.size())
    DisplayPage(pages_[++page_], kPageRows);
}

void HelpWindow::redraw() {
  if (popup_ && page_ < pages_.size()) DisplayPage(pages_[page_], kPageRows);
}

void HelpWindow::close() {
  // A second call, or one after a failed open, ends here and leaves the current window alone.
  if (!popup_) return;
  WClose(popup_);
  popup_ = nullptr;
  WCurr(previous_);
}

void DoHelp(int topic) {
  HelpWindow window;
  if (!window.open(topic)) return;
  // Declared after window and so destroyed before it, which keeps the pointer given here valid for
  // the whole life of relayout. After close has cleared popup_, redraw draws nothing.
  RelayoutScope relayout([](void* help) { static_cast<HelpWindow*>(help)->redraw(); }, &window);
  // Keys come straight from the terminal: no macros inside help.
  for (int key; (key = TTGetChr()) != kKeyEscape;) window.key(key);
  window.close();
}

}  // namespace tumek
