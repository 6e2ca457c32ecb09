// Fuzzes the Squish base with arbitrary base files: count its messages
// without opening it and by opening it (the two agree), read every header
// and every line of text, every message through reading (readmsg), then
// write into it: a received mark, a new message, a reply link and a delete.
// A base found damaged is never written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/squish.h"
#include "msgtext/readmail.h"

namespace {

std::string all_files(const std::string& base) {
  using fuzz_support::read_file;
  return read_file(base + ".sqd") + '|' + read_file(base + ".sqi");
}

void write_into(const std::string& base, uint32_t n) {
  using namespace tumek;
  const bool damaged = !SquishError().empty();
  const std::string before = all_files(base);
  if (MessagePtr m = n > 0 ? SquishMsgReadHeader(1, RD_HEADER_ONLY) : nullptr) {
    m->attrib |= ATTR_RECEIVED;
    SquishMsgWriteHeader(*m, WR_HEADER_ONLY);
  }
  MessageRecord fresh;
  clearmsg(fresh);
  fresh.flags = MSG_NEW;
  fresh.to_name = "All";
  fresh.from_name = "Fuzz";
  fresh.subject = "New";
  fresh.reply_to = n;
  if (SquishMsgWriteHeader(fresh, WR_WITH_TEXT) == kWriteOk) {
    SquishMsgWriteText("\x01MSGID: 2:250/100 1\rline\r");
    SquishMsgWriteText(std::nullopt);
  }
  if (n > 0) {
    SquishMsgLinkReply(SquishMsgnToUid(1), fresh.msgnum);
    SquishMsgDelete(SquishMsgnToUid(1));
  }
  if (damaged && all_files(base) != before) abort();
}

}  // namespace

// Input: a 2-byte length of the .sqi file, its bytes, and the rest as the
// .sqd file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  using fuzz_support::write_file;
  if (size < 2) return 0;
  const std::string base = fuzz_support::scratch_dir("squish") + "/base";
  size_t len = static_cast<size_t>(data[0] | data[1] << 8);
  if (len > size - 2) len = size - 2;
  write_file(base + ".sqi", data + 2, len);
  write_file(base + ".sqd", data + 2 + len, size - 2 - len);
  if (arealist.empty()) {
    MsgArea a;
    a.base_kind = BASE_SQUISH;
    a.area_flags = AREA_ECHOMAIL;
    a.path = base;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    string_vars.username = "Fuzz";
    SquishSetLockWait(0);
  }
  MsgArea& area = CurArea();
  MsgArea scanned = area;
  const uint32_t counted = SquishMsgAreaScan(scanned);
  const uint32_t n = SquishMsgAreaOpen(area);
  if (n > 0 && (area.curr_msg > n || area.lastread_msg > n)) abort();
  if (counted != n) abort();
  for (uint32_t i = 0; i <= n + 1; ++i) {
    MessagePtr m = SquishMsgReadHeader(i, RD_WITH_TEXT);
    if (!m) continue;
    for (uint32_t r : m->replies) if (r > n) abort();
    if (m->reply_to > n) abort();
    size_t total = 0;
    while (auto line = SquishMsgReadText(i)) {
      total += line->size();
      if (total > 2 * size + 4096) abort();
    }
  }
  set_rcvd = 0;
  for (uint32_t i = 1; i <= n && i <= 50; ++i) readmsg(i);
  write_into(base, n);
  SquishMsgAreaClose();
  return 0;
}
