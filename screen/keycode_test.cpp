#include "screen/keycode.h"
#include "screen/keydecode.h"

#include <gtest/gtest.h>

#include "screen/ansi.h"

namespace tumek {
namespace {

TEST(KeyCodeLine, ShowsCodeAndCharacterSafely) {
  struct {
    int code;
    bool utf8;
    const char* line;
  } cases[] = {
      {0x4800, false, "Key: 0x4800\n"},
      {0x2d00, true, "Key: 0x2d00\n"},
      {'q', false, "Key: 0x0071 (q)\n"},
      {13, true, "Key: 0x000d (^M)\n"},
      {127, false, "Key: 0x007f (^?)\n"},
      // A typed character beyond ASCII: its code point, and the character
      // where the terminal takes UTF-8.
      {CharKey(U'\u00E9'), true, "Key: U+00E9 (\xc3\xa9)\n"},
      {CharKey(U'\u0416'), false, "Key: U+0416 (?)\n"},
  };
  for (auto& c : cases) {
    TTSetUtf8(c.utf8);
    EXPECT_EQ(KeyCodeLine(c.code), c.line) << c.code;
  }
  TTSetUtf8(false);
}

}  // namespace
}  // namespace tumek
