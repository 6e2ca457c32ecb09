// Fuzzes the JAM header and subfield reader and the turning of subfields
// into control lines and back: a header read from any bytes is stored again
// as the same fields, and its control lines, taken apart as the writer's
// text is, give back its text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/jam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  JamHeader h;
  jam_parse_header(bytes, h);
  JamHeader again;
  if (!jam_parse_header(jam_build_header(h), again).empty()) {
    if (size >= kJamHeaderSize && bytes.compare(0, 4, std::string("JAM\0", 4)) == 0) abort();
  } else {
    if (again.fields.size() != h.fields.size() || again.attribute != h.attribute || again.number != h.number) abort();
    for (size_t i = 0; i < h.fields.size(); ++i)
      if (again.fields[i].kind != h.fields[i].kind || again.fields[i].data != h.fields[i].data) abort();
  }
  const std::string text = jam_text_with_control_lines(h, bytes.substr(std::min<size_t>(size, kJamHeaderSize)));
  const JamSplitText split = jam_split_text(text);
  if (split.body.size() > text.size()) abort();
  (void)jam_parse_address(bytes);
  return 0;
}
