#include "reader/hexdump.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

TEST(HexDump, LinesOfSixteenBytesAndAShortLast) {
  const std::string text = "Hello, world!\n\x01X\xE9yz\n";  // 20 bytes
  EXPECT_EQ(hex_dump_text(text),
            "000000  48656C6C 6F2C2077 6F726C64 210A0158  Hello, world!..X\n"
            "000010  E9797A0A                             .yz.\n");
  EXPECT_EQ(hex_dump_text(""), "");
}

TEST(HexDump, BytesOfAllLinesWithNothingBetween) {
  TextLine second{"two\n", 0, nullptr, nullptr};
  TextLine first{"one ", 0, nullptr, &second};
  EXPECT_EQ(message_bytes(&first), "one two\n");
  EXPECT_EQ(message_bytes(nullptr), "");
}

}  // namespace
}  // namespace tumek
