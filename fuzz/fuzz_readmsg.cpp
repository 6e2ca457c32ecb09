// readmsg over arbitrary message files: the first byte picks the switches,
// the kind of area and whether the message is read for the screen or as
// stored (readmsg_stored), the rest is stored as 1.msg in a temporary Fido
// area that is then opened and read.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/msgrec.h"
#include "msgtext/readmail.h"

namespace {

const std::string& area_dir() { return fuzz_support::scratch_dir("readmsg"); }

constexpr uint32_t kAreaKinds[] = {tumek::AREA_ECHOMAIL, tumek::AREA_NETMAIL, tumek::AREA_UUCP,
                                   tumek::AREA_NEWS, tumek::AREA_LOCAL};

void set_up(uint8_t choice) {
  using namespace tumek;
  switch_vars.ShowNotes = choice & 1;
  switch_vars.SEEN_BYs = (choice >> 1) & 1;
  switch_vars.expand_tabs = (choice >> 2) & 1;
  switch_vars.tab_size = 8;
  maxx = (choice & 8) ? 20 : 80;
  string_vars.username = "Fuzz User";
  string_vars.lastread_file = "lastread";
  arealist.clear();
  MsgArea area;
  area.path = area_dir();
  area.area_flags = kAreaKinds[(choice >> 4) % std::size(kAreaKinds)];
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
  const std::string file = area_dir() + "/1.msg";
  fuzz_support::write_file(file, data + 1, size - 1);
  MsgArea& area = CurArea();
  area.msg_count = CurBase().AreaOpen(area);
  const bool as_stored = (data[0] & 0x80) != 0;
  MessagePtr msg = as_stored ? readmsg_stored(1) : readmsg(1);
  if (msg) {
    // Every line of the list is linked both ways.
    for (TextLine* l = msg->text; l && l->next; l = l->next) {
      if (l->next->prev != l) abort();
      // Read as stored, a line is a whole stored line: only the last one
      // read may lack its line end.
      if (as_stored && (l->text.empty() || l->text.back() != '\n')) abort();
    }
  }
  msg.reset();
  CurBase().AreaClose();
  unlink(file.c_str());
  return 0;
}
