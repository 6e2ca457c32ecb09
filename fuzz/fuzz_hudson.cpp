// Fuzzes the Hudson base with arbitrary base files: scan a board, read every
// header and every line of text, every message through reading and reflow
// (readmsg), then write into the damaged base: a received mark, a new
// message and a delete. Long lines need long inputs: the fuzz loop runs it
// with the -max_len of fuzz_hudson.options.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "core/utf8.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/quick.h"
#include "msgtext/readmail.h"
#include "msgtext/reflow.h"

namespace {

off_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A header update changes no file's size; a new message leaves the text
// already stored as it was; a delete changes no size either.
void write_paths(const std::string& dir, uint32_t n) {
  using namespace tumek;
  static const char* const files[] = {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgtxt.bbs"};
  auto sizes = [&] {
    std::array<off_t, 5> s{};
    for (size_t i = 0; i < s.size(); ++i) s[i] = size_of(dir + "/" + files[i]);
    return s;
  };
  if (n > 0) {
    if (MessagePtr m = QuickMsgReadHeader(1, RD_HEADER_ONLY)) {
      const auto before = sizes();
      m->attrib |= ATTR_RECEIVED;
      ++m->times_read;
      QuickMsgWriteHeader(*m, WR_HEADER_ONLY);
      if (sizes() != before) abort();
    }
  }
  const std::string text = fuzz_support::read_file(dir + "/msgtxt.bbs");
  MessageRecord fresh;
  clearmsg(fresh);
  fresh.flags = MSG_NEW;
  fresh.to_name = "All";
  fresh.from_name = "Fuzz";
  fresh.subject = "New";
  if (QuickMsgWriteHeader(fresh, WR_WITH_TEXT) == kWriteOk) {
    QuickMsgWriteText("line\r");
    QuickMsgWriteText(std::nullopt);
  }
  if (fuzz_support::read_file(dir + "/msgtxt.bbs").compare(0, text.size(), text) != 0) abort();
  if (MessagePtr m = n > 0 ? QuickMsgReadHeader(1, RD_HEADER_ONLY) : nullptr) {
    const auto before = sizes();
    QuickMsgDelete(m->msgnum);
    if (sizes() != before) abort();
  }
}

}  // namespace

// Input: board byte, then five 2-byte lengths (lastread, info, idx, hdr,
// toidx), those files' bytes, and the rest as msgtxt.bbs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  using fuzz_support::write_file;
  if (size < 11) return 0;
  const std::string dir = fuzz_support::scratch_dir("hudson");
  static const char* const names[] = {"lastread.bbs", "msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtoidx.bbs"};
  size_t pos = 11;
  for (int i = 0; i < 5; ++i) {
    size_t len = static_cast<size_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    if (len > size - pos) len = size - pos;
    write_file(dir + "/" + names[i], data + pos, len);
    pos += len;
  }
  write_file(dir + "/msgtxt.bbs", data + pos, size - pos);
  if (arealist.empty()) {
    MsgArea a;
    a.base_kind = BASE_HUDSON;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    string_vars.quickbbs_path = dir;
  }
  MsgArea& area = CurArea();
  area.board = data[0];
  uint32_t n = QuickMsgAreaOpen(area);
  if (area.curr_msg > n || area.lastread_msg > n) abort();
  for (uint32_t i = 0; i <= n + 1; ++i) {
    if (!QuickMsgReadHeader(i, RD_WITH_TEXT)) continue;
    size_t total = 0;
    while (auto line = QuickMsgReadText(i)) {
      total += line->size();
      if (total > size) abort();
    }
  }
  // Through reading and reflow, at a screen width the input picks: the
  // line list stays linked both ways, and a line longer than the screen is
  // fitted to below its width unless it cannot be broken (a line exactly
  // as wide as the screen fills its row and stays as it is). Widths are in
  // columns: the text is UTF-8 once read.
  maxx = 20 + static_cast<int>(size % 61);
  set_rcvd = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    MessagePtr msg = readmsg(i);
    for (TextLine* l = msg ? msg->text : nullptr; l; l = l->next) {
      if (l->next && l->next->prev != l) abort();
      const bool fitted = (l->flags & LINE_QUOTE) || (!(l->flags & LINE_KLUDGE) && l->text != "\n");
      if (!fitted || TextWidth(l->text) <= maxx) continue;
      std::optional<size_t> w = GetWrapPoint(l->text, maxx);
      if (w && *w != 0 && *w < l->text.size()) abort();
    }
  }
  write_paths(dir, n);
  QuickCloseFiles();
  return 0;
}
