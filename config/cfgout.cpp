// Configuration output sink.
#include "config/cfgout.h"

#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace tumek {

namespace {
std::FILE* output = stdout;
}

void set_config_output(std::FILE* out) { output = out; }
std::FILE* config_output() { return output; }

void cfg_print(const char* format, ...) {
  if (!output) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(output, format, args);
  va_end(args);
}

namespace {

// The terminal's character set as the locale names it (the terminal driver
// decides the same way).
bool utf8_locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string lower;
    for (const char* p = v; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

// Length of the well-formed UTF-8 sequence at `i` and its code point; 0
// when the bytes there are not one.
size_t utf8_sequence(std::string_view text, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t len = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  cp = lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : len;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// Control bytes, and the eight-bit controls 0x80-0x9F (0x9B starts a
// control sequence on a terminal that takes them), become "?". In a UTF-8
// locale a whole well-formed character passes unless it is one of those
// controls; otherwise the upper half of the byte range passes from 0xA0.
std::string printable(std::string_view text) {
  const bool utf8 = utf8_locale();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = utf8 ? utf8_sequence(text, i, cp) : 0;
    if (len > 0) {
      if (is_control(cp)) out += '?';
      else out.append(text.substr(i, len));
      i += len;
      continue;
    }
    const auto u = static_cast<unsigned char>(text[i++]);
    out += is_control(u) ? '?' : static_cast<char>(u);
  }
  return out;
}

// A backspace only makes sense on a terminal; in a file or a pipe the
// spinner would be noise ahead of every message.
void cfg_spin(long line) {
  if (!output || !::isatty(::fileno(output))) return;
  cfg_print("%s\b", line % 2 ? "\\" : "-");
}

}  // namespace tumek
