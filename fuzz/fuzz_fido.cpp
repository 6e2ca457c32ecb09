// Fuzzes the Fido base with arbitrary message and last-read files: open the
// area (beside a named pipe and a directory that look like messages), read
// every header in each mode and every line of text, mark the message
// received and save the last-read position.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/fido.h"

// Input: 4 bytes of last-read file, then the message file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  using fuzz_support::write_file;
  const std::string dir = fuzz_support::scratch_dir("fido");
  size_t lastread = size < 4 ? size : 4;
  write_file(dir + "/lastread", data, lastread);
  write_file(dir + "/1.msg", data + lastread, size - lastread);
  if (arealist.empty()) {
    // Directory entries that are no message files: never opened, never counted.
    if (mkfifo((dir + "/2.msg").c_str(), 0644) != 0 || mkdir((dir + "/3.msg").c_str(), 0755) != 0) abort();
    MsgArea a;
    a.path = dir;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    string_vars.lastread_file = "lastread";
  }
  MsgArea& area = CurArea();
  area.msg_count = FidoMsgAreaOpen(area);
  // Fewer than two last-read bytes: the area was never read, no message is
  // current; otherwise the one message is.
  const uint32_t current = lastread >= 2 ? 1 : 0;
  if (area.msg_count != 1 || area.curr_msg != current) abort();
  for (int mode : {RD_LIST, RD_HEADER_ONLY}) {
    if (!FidoMsgReadHeader(1, mode)) abort();
  }
  MessagePtr m = FidoMsgReadHeader(1, RD_WITH_TEXT);
  if (!m) abort();
  size_t total = 0;
  while (auto line = FidoMsgReadText(1)) {
    total += line->size();
    if (total > size + 1) abort();  // lines only ever shrink the stored text
  }
  FidoMsgClose();

  // A header update writes only the fields it changes, in place; a file too
  // short for a header is never written.
  const std::string before = fuzz_support::read_file(dir + "/1.msg");
  MessagePtr h = FidoMsgReadHeader(1, RD_HEADER_ONLY);
  if (!h) abort();
  h->attrib |= ATTR_RECEIVED;
  ++h->times_read;
  const int written = FidoMsgWriteHeader(*h, WR_HEADER_ONLY);
  const std::string after = fuzz_support::read_file(dir + "/1.msg");
  if (after.size() != before.size()) abort();
  if (before.size() < kFidoHeaderSize && (written == kWriteOk || after != before)) abort();
  for (size_t i = 0; i < before.size(); ++i) {
    const bool changeable = (i >= 164 && i < 166) || (i >= 186 && i < 188);  // times read, attributes
    if (after[i] != before[i] && !changeable) abort();
  }

  // The position saved is the position read back.
  area.curr_msg = area.lastread_msg = 1;
  if (FidoAreaSetLast(area) != kLastReadSaved) abort();
  if (FidoMsgAreaOpen(area) != 1 || area.curr_msg != 1 || area.lastread_msg != 1) abort();
  return 0;
}
