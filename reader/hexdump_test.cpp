/*
 * Compares whole dump lines and joined message bytes with literal text, setting the global rot13
 * by hand to stand for the reader's rotation modes.
 */
#include "reader/hexdump.h"

#include <gtest/gtest.h>

#include "core/normalc.h"

namespace tumek {
namespace {

TEST(HexDump, LinesOfSixteenBytesAndAShortLast) {
  const std::string text = "Hello, world!\n\x01X\xE9yz\n";  // 20 bytes
  EXPECT_EQ(hex_dump_text(text),
            "000000  48656C6C 6F2C2077 6F726C64 210A0158  Hello, world!..X\n"
            "000010  E9797A0A                             .yz.\n");
  // Empty input gives no line at all, not even an offset.
  EXPECT_EQ(hex_dump_text(""), "");
}

TEST(HexDump, BytesOfAllLinesWithNothingBetween) {
  TextLine second{"two\n", 0, nullptr, nullptr};
  TextLine first{"one ", 0, nullptr, &second};
  EXPECT_EQ(message_bytes(&first), "one two\n");
  EXPECT_EQ(message_bytes(nullptr), "");
  // Text read under ROT13 or ROT47 is dumped as stored.
  TextLine rotated{"bar gjb\n", 0, nullptr, nullptr};
  rot13 = 1;
  EXPECT_EQ(message_bytes(&rotated), "one two\n");
  rotated.text = "@?6 EH@\n";
  rot13 = 2;
  EXPECT_EQ(message_bytes(&rotated), "one two\n");
  // message_bytes reads this global, so it is put back for later tests.
  rot13 = 0;
}

}  // namespace
}  // namespace tumek
