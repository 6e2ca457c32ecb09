// Fuzzes the uudecoder over a message text: the input split into lines (a
// line without its end continues on the next, as reflow leaves them), the
// begin line, the name proposed from it, the mode and the decoded bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"
#include "reader/uudecode.h"

namespace {

// Lines of at most 80 bytes; "\n" ends a paragraph.
tumek::TextLine* text_lines(std::string_view text) {
  tumek::TextLine* first = nullptr;
  tumek::TextLine* last = nullptr;
  while (!text.empty()) {
    size_t len = std::min(text.find('\n'), text.size() - 1) + 1;
    len = std::min<size_t>(len, 80);
    auto* line = new tumek::TextLine{std::string(text.substr(0, len)), 0, last, nullptr};
    (last ? last->next : first) = line;
    last = line;
    text.remove_prefix(len);
  }
  return first;
}

bool safe_name(const std::string& name) {
  if (name.size() > tumek::kUuNameMax || name == "." || name == "..") return false;
  if (!name.empty() && name[0] == '-') return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextLine* lines = text_lines(text);
  if (const auto file = find_uu_file(lines)) {
    if (!safe_name(uu_default_name(file->begin.name))) __builtin_trap();
    if ((uu_file_mode(file->begin.mode) & 07001) != 0) __builtin_trap();
    if (file->data.size() > 63 * size) __builtin_trap();
  }
  bool ends = false;
  if (uu_decode_line(text, ends).size() > 63) __builtin_trap();
  clearbuffer(lines);
  return 0;
}
