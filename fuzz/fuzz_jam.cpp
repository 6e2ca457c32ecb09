// Fuzzes the JAM base with arbitrary base files: count its messages without
// opening it and by opening it (the two agree), open the base, read every
// header and every line of text, every message through reading (readmsg),
// then write into it: a received mark, a new message and a delete. A base
// found damaged is never written; a write leaves every text already stored
// as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/jam.h"
#include "msgtext/readmail.h"

namespace {

std::string all_files(const std::string& base) {
  using fuzz_support::read_file;
  return read_file(base + ".jhr") + '|' + read_file(base + ".jdx") + '|' + read_file(base + ".jdt");
}

void write_into(const std::string& base, uint32_t n) {
  using namespace tumek;
  const bool damaged = !JamError().empty();
  const std::string before = all_files(base);
  const std::string text = fuzz_support::read_file(base + ".jdt");
  if (MessagePtr m = n > 0 ? JamMsgReadHeader(1, RD_HEADER_ONLY) : nullptr) {
    m->attrib |= ATTR_RECEIVED;
    ++m->times_read;
    JamMsgWriteHeader(*m, WR_HEADER_ONLY);
  }
  MessageRecord fresh;
  clearmsg(fresh);
  fresh.flags = MSG_NEW;
  fresh.to_name = "All";
  fresh.from_name = "Fuzz";
  fresh.subject = "New";
  fresh.reply_to = n;
  if (JamMsgWriteHeader(fresh, WR_WITH_TEXT) == kWriteOk) {
    JamMsgWriteText("\x01MSGID: 2:250/100 1\rline\r");
    JamMsgWriteText(std::nullopt);
  }
  if (n > 0) JamMsgDelete(JamMsgnToUid(1));
  if (damaged && all_files(base) != before) abort();
  if (fuzz_support::read_file(base + ".jdt").compare(0, text.size(), text) != 0) abort();
}

}  // namespace

// Input: three 2-byte lengths (jhr, jdx, jlr), those files' bytes, and the
// rest as the .jdt file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  using fuzz_support::write_file;
  if (size < 6) return 0;
  const std::string base = fuzz_support::scratch_dir("jam") + "/base";
  static const char* const exts[] = {".jhr", ".jdx", ".jlr"};
  size_t pos = 6;
  for (int i = 0; i < 3; ++i) {
    size_t len = static_cast<size_t>(data[2 * i] | data[1 + 2 * i] << 8);
    if (len > size - pos) len = size - pos;
    write_file(base + exts[i], data + pos, len);
    pos += len;
  }
  write_file(base + ".jdt", data + pos, size - pos);
  if (arealist.empty()) {
    MsgArea a;
    a.base_kind = BASE_JAM;
    a.area_flags = AREA_ECHOMAIL;
    a.path = base;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    string_vars.username = "Fuzz";
    JamSetLockWait(0);
  }
  MsgArea& area = CurArea();
  MsgArea scanned = area;
  const uint32_t counted = JamMsgAreaScan(scanned);
  const uint32_t n = JamMsgAreaOpen(area);
  if (n > 0 && (area.curr_msg > n || area.lastread_msg > n)) abort();
  // Counting without opening finds what opening finds.
  if (counted != n || scanned.curr_msg != area.curr_msg || scanned.lastread_msg != area.lastread_msg) abort();
  for (uint32_t i = 0; i <= n + 1; ++i) {
    MessagePtr m = JamMsgReadHeader(i, RD_WITH_TEXT);
    if (!m) continue;
    for (uint32_t r : m->replies) if (r > n) abort();
    if (m->reply_to > n) abort();
    size_t total = 0;
    while (auto line = JamMsgReadText(i)) {
      total += line->size();
      if (total > 2 * size + 4096) abort();
    }
  }
  set_rcvd = 0;
  for (uint32_t i = 1; i <= n && i <= 50; ++i) readmsg(i);
  write_into(base, n);
  JamMsgAreaClose();
  return 0;
}
