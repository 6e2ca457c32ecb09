// Text import over arbitrary file bytes: the first byte picks the margin and
// the framing; the lines made must be linked both ways and hold exactly the
// file's bytes, less NULs and carriage returns before line feeds. The file
// decoded for a message must be valid UTF-8 without control characters
// other than tabs and line feeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/msgrec.h"
#include "core/utf8.h"
#include "msgtext/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  if (size == 0) return 0;
  const int margin = data[0] & 0x7F;
  const bool framed = (data[0] & 0x80) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string decoded = import_text(bytes, (data[0] & 1) ? "LATIN-1" : "UTF-8");
  if (!IsValidUtf8(decoded)) abort();
  for (size_t pos = 0; pos < decoded.size();) {
    const char32_t ch = NextChar(decoded, &pos);
    if (ch != '\t' && ch != '\n' && (IsControlChar(ch) || (ch >= 0x80 && ch < 0xA0))) abort();
  }
  const std::string name = "FUZZ.TXT";
  TextLine* head = text_to_lines(bytes, margin, framed ? &name : nullptr);
  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') continue;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    expected += bytes[i];
  }
  std::string joined;
  for (const TextLine* l = head; l; l = l->next) {
    if (l->next && l->next->prev != l) abort();
    if (l->text.find('\0') != std::string::npos) abort();
    const size_t lf = l->text.find('\n');
    if (lf != std::string::npos && lf + 1 != l->text.size()) abort();
    joined += l->text;
  }
  if (framed) {
    const std::string begins = "   ----- FUZZ.TXT begins -----\n", ends = "   ----- FUZZ.TXT ends -----\n";
    if (joined.compare(0, begins.size(), begins) != 0) abort();
    if (joined.size() < begins.size() + ends.size()) abort();
    joined = joined.substr(begins.size(), joined.size() - begins.size() - ends.size());
  }
  // Reflow may drop nothing; the blanks it adds when joining do not occur
  // here, because every new line is the last of the list when it is split.
  if (joined != expected) abort();
  clearbuffer(head);
  return 0;
}
