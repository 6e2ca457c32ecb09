// The hex dump of the reader.
#include "reader/hexdump.h"

#include <cstdio>
#include <memory>

#include "core/charset.h"
#include "core/normalc.h"
#include "reader/screen_api.h"

namespace tumek {
namespace {

constexpr size_t kGroup = 16;
constexpr size_t kHexColumn = 8;
constexpr size_t kCharColumn = 45;

std::string dump_line(std::string_view group, size_t offset) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line(kCharColumn + group.size(), ' ');
  char head[24];
  std::snprintf(head, sizeof head, "%06zX", offset);
  line.replace(0, 6, head);  // more digits beyond 16 MB push the rest right
  for (size_t k = 0; k < group.size(); ++k) {
    const auto b = static_cast<unsigned char>(group[k]);
    const size_t col = kHexColumn + 2 * k + k / 4;
    line[col] = kDigits[b >> 4];
    line[col + 1] = kDigits[b & 15];
    line[kCharColumn + k] = b >= 32 && b < 127 ? static_cast<char>(b) : '.';
  }
  return line + '\n';
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void warn_not_written() { ChoiceBox("", "WARNING: Could not write to file", "  Ok  "); }

}  // namespace

std::string hex_dump_text(std::string_view bytes) {
  std::string out;
  for (size_t offset = 0; offset < bytes.size(); offset += kGroup) {
    out += dump_line(bytes.substr(offset, kGroup), offset);
  }
  return out;
}

std::string message_bytes(const TextLine* text, std::string_view charset) {
  std::string bytes;
  for (; text != nullptr; text = text->next) bytes += text->text;
  // Both rotations are their own inverse.
  if (rot13 != 0) {
    for (char& c : bytes) c = handle_rot(c);
  }
  if (charset.empty()) return bytes;
  // A replacement for bytes the set does not define has no stored form:
  // then the text is shown as the reader holds it.
  Encoded stored = EncodeText(bytes, charset);
  return stored.ok ? stored.bytes : bytes;
}

void hex_dump_msg() {
  if (!message || message->text == nullptr) return;
  std::string name;
  if (!GetString("", "Enter filename", name, 64)) return;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "w"));
  if (!file) {
    warn_not_written();
    return;
  }
  const std::string dump = hex_dump_text(message_bytes(message->text, message->charset));
  const bool written = std::fwrite(dump.data(), 1, dump.size(), file.get()) == dump.size();
  if (std::fclose(file.release()) != 0 || !written) warn_not_written();
}

}  // namespace tumek
