// A file of carbon-copy addressees and the header blocks built from it:
// the first byte picks the area kind and the margin, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compose/save.h"
#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/msgrec.h"
#include "msgtext/writemail.h"

namespace {

void set_up(uint8_t choice) {
  using namespace tumek;
  switch_vars.right_margin = (choice & 0x3F) + 1;
  string_vars.uucp_name = "UUCP";
  arealist.clear();
  MsgArea area;
  area.area_flags = (choice & 0x40) ? AREA_NETMAIL : AREA_ECHOMAIL;
  area.addr.zone = 2;
  area.addr.net = 250;
  area.addr.node = 100;
  arealist.push_back(area);
  switch_vars.current_area = 0;
  switch_vars.area_count = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  if (size == 0) return 0;
  set_up(data[0]);
  const std::string file = fuzz_support::scratch_dir("ccfile") + "/people.lst";
  fuzz_support::write_file(file, data + 1, size - 1);
  std::vector<CcEntry> list{{"Own Addressee", arealist[0].addr}};
  GetFileCCs(file, list);
  MessageRecord msg;
  msg.text = InsertAfter(nullptr, "Text.\n");
  if (data[0] & 0x80) {
    CreateVerboseCC(msg, list);
  } else {
    CreateNormalCC(msg, list);
  }
  for (TextLine* l = msg.text; l && l->next; l = l->next) {
    if (l->next->prev != l) abort();
  }
  for (const CcEntry& cc : list) {
    if (cc.name.find('@') != std::string::npos) abort();  // the gateway's user took its place
  }
  return 0;
}
