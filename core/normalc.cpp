// Text normaliser and rotation.
#include "core/normalc.h"

namespace tumek {

int stripSoft = 0;
int rot13 = 0;

char handle_rot(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (rot13 == 1) {
    if ((u >= 'A' && u <= 'M') || (u >= 'a' && u <= 'm')) return static_cast<char>(u + 13);
    if ((u >= 'N' && u <= 'Z') || (u >= 'n' && u <= 'z')) return static_cast<char>(u - 13);
  } else if (rot13 == 2) {
    if (u >= 33 && u <= 126) return static_cast<char>(u + 47 <= 126 ? u + 47 : u - 47);
  }
  return c;
}

void normalize(std::string& text) {
  size_t out = 0;
  for (char c : text) {
    if (stripSoft && static_cast<unsigned char>(c) == 0x8D) continue;
    if (c == '\n') continue;
    if (c == '\r')
      c = '\n';
    else if (rot13)
      c = handle_rot(c);
    text[out++] = c;
  }
  text.resize(out);
}

}  // namespace tumek
