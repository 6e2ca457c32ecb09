// Fuzzes the Hudson base with arbitrary base files: scan a board, read every
// header and every line of text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/quick.h"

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
  QuickCloseFiles();
  return 0;
}
