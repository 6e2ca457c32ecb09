// Fuzzes the Fido base with arbitrary message and last-read files: open the
// area, read every header in each mode and every line of text.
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
    MsgArea a;
    a.path = dir;
    arealist.push_back(a);
    switch_vars.current_area = 0;
    string_vars.lastread_file = "lastread";
  }
  MsgArea& area = CurArea();
  area.msg_count = FidoMsgAreaOpen(area);
  if (area.msg_count != 1 || area.curr_msg != 1) abort();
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
  return 0;
}
