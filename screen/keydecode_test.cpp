#include "screen/keydecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace tumek {
namespace {

struct Case {
  const char* terminal;
  const char* bytes;
  std::vector<int> keys;
};

// Real sequences from xterm, tmux/screen, the Linux console and rxvt.
const Case kCases[] = {
    {"any", "a\r", {97, 13}},
    {"any: Enter as line feed", "a\n", {97, 13}},
    {"any: Backspace as DEL", "\x7f", {8}},
    {"xterm normal cursor", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"xterm application cursor", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
    {"tmux/screen Home End", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"xterm F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
    {"xterm Shift/Alt/Ctrl arrows", "\x1b[1;2A\x1b[1;3B\x1b[1;5D\x1b[1;5C",
     {0x4800, 0xA000, 0x7300, 0x7400}},
    {"xterm Ctrl Home/End/PgUp/PgDn", "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
     {0x7700, 0x7500, 0x8400, 0x7600}},
    {"xterm Shift/Ctrl/Alt F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {0x5400, 0x5E00, 0x6800}},
    {"xterm Shift/Ctrl/Alt F10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {0x5D00, 0x6700, 0x7100}},
    {"xterm Ctrl-Alt counts as Alt", "\x1b[1;7A\x1b[15;8~", {0x9800, 0x6C00}},
    {"old xterm SS3 with modifier", "\x1bO5P\x1bO2Q", {0x5E00, 0x5500}},
    {"rxvt Shift and Ctrl cursor", "\x1b[a\x1bOd\x1bOc", {0x4800, 0x7300, 0x7400}},
    {"rxvt Ctrl-F1 and Shift-Home", "\x1b[11^\x1b[7$", {0x5E00, 0x4700}},
    {"rxvt/Linux Shift-F3, Shift-F10", "\x1b[25~\x1b[34~", {0x5600, 0x5D00}},
    {"Shift-Tab", "\x1b[Z", {0x0F00}},
    {"Alt letters", "\x1bx\x1bq\x1bM\x1bz", {0x2D00, 0x1000, 0x3200, 0x2C00}},
    {"Alt digits", "\x1b" "1\x1b" "9\x1b" "0", {0x7800, 0x8000, 0x8100}},
    {"unknown CSI dropped whole", "\x1b[99;99;99q" "x", {'x'}},
    {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5m" "y",
     {MouseKey(kMousePress, 11, 4), MouseKey(kMouseClick, 11, 4), 'y'}},
    {"SGR mouse drag, right and middle", "\x1b[<32;200;60M\x1b[<2;1;1M\x1b[<1;3;2M",
     {MouseKey(kMouseDrag, 199, 59), MouseKey(kMouseRight, 0, 0), MouseKey(kMouseMiddle, 2, 1)}},
    {"SGR wheel is Up and Down", "\x1b[<64;5;5M\x1b[<65;5;5M", {0x4800, 0x5000}},
    {"SGR mouse with modifiers", "\x1b[<16;2;2M", {MouseKey(kMousePress, 1, 1)}},
    {"SGR reports without use dropped whole",
     "\x1b[<3;1;1M\x1b[<2;1;1m\x1b[<66;1;1M\x1b[<128;1;1M\x1b[<35;4;4M" "z", {'z'}},
    {"broken SGR reports dropped whole", "\x1b[<0;0;5M\x1b[<0;5M\x1b[<0;;5M\x1b[<;1;1M" "w", {'w'}},
    {"huge positions stop at the last one", "\x1b[<0;99999;5000M", {MouseKey(kMousePress, 1023, 1023)}},
    {"unknown SS3 dropped", "\x1bOz" "k", {'k'}},
    {"sequence broken by a control", "\x1b[1\x01", {1}},
    {"Escape Escape", "\x1b\x1b", {27, 27}},
    {"Escape before a non-Alt byte", "\x1b!", {27, '!'}},
    {"Escape then a sequence", "\x1b\x1b[A", {27, 0x4800}},
    {"high bytes are the set's characters", "\xe9\x84", {CharKey(U'\u0398'), CharKey(U'\u00E4')}},
};

// A mouse report split over reads, as a slow line delivers it, still comes
// out as one event.
TEST(KeyDecoder, MouseReportSplitAcrossReads) {
  const std::string report = "\x1b[<0;40;12M";
  for (size_t cut = 1; cut < report.size(); ++cut) {
    KeyDecoder d;
    std::vector<int> out;
    for (char c : report.substr(0, cut)) d.Add(uint8_t(c), out);
    EXPECT_TRUE(out.empty()) << cut;
    for (char c : report.substr(cut)) d.Add(uint8_t(c), out);
    EXPECT_EQ(out, std::vector<int>{MouseKey(kMousePress, 39, 11)}) << cut;
  }
}

TEST(KeyDecoder, DecodesSequencesOfRealTerminals) {
  for (const Case& c : kCases) {
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.terminal;
  }
}

TEST(KeyDecoder, NulInsideInputIsDropped) {
  EXPECT_EQ(DecodeKeys(std::string("\0x", 2)), std::vector<int>{'x'});
}

TEST(KeyDecoder, LoneEscapeWaitsForTimeout) {
  KeyDecoder d;
  std::vector<int> out;
  d.Add(27, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_EQ(out, std::vector<int>{27});
  EXPECT_FALSE(d.Pending());
  // A sequence split across reads is still one key when it comes in time.
  out.clear();
  d.Add(27, out);
  d.Add('[', out);
  EXPECT_TRUE(out.empty());
  d.Add('B', out);
  EXPECT_EQ(out, std::vector<int>{0x5000});
}

TEST(KeyDecoder, TimeoutAfterIntroducerIsAltKey) {
  // Escape and "[" or "O" with nothing after: Alt-[ and Alt-O.
  EXPECT_EQ(DecodeKeys("\x1b["), std::vector<int>{0x1A00});
  EXPECT_EQ(DecodeKeys("\x1bO"), std::vector<int>{0x1800});
  // An unfinished longer sequence gives nothing at all.
  EXPECT_EQ(DecodeKeys("\x1b[1;5"), std::vector<int>{});
}

TEST(KeyDecoder, Utf8CharactersBecomeCharacterKeys) {
  // e-acute, Cyrillic Zhe, the euro sign, a CJK character, an emoji; a
  // broken character is dropped and the next byte kept; a C1 control gives
  // no key.
  EXPECT_EQ(DecodeKeys("\xc3\xa9\xd0\x96\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80x\xc3y\xc2\x9b", true),
            (std::vector<int>{CharKey(U'\u00E9'), CharKey(U'\u0416'), CharKey(U'\u20AC'), CharKey(U'\u4E2D'),
                              CharKey(U'\U0001F600'), 'x', 'y'}));
  // Without UTF-8 each byte is a character of the terminal's set.
  EXPECT_EQ(DecodeKeys("\xc3\xa9", false), (std::vector<int>{CharKey(U'\u251C'), CharKey(U'\u2310')}));
  KeyDecoder koi8;
  std::array<char32_t, 128> high{};
  high[0xF0 - 0x80] = U'\u041F';
  koi8.SetHighBytes(high);
  std::vector<int> keys;
  koi8.Add(0xF0, keys);
  koi8.Add(0xF1, keys);
  EXPECT_EQ(keys, (std::vector<int>{CharKey(U'\u041F')}));
  EXPECT_FALSE(IsCharKey(0x4800));
  EXPECT_EQ(KeyChar(CharKey(U'\u0416')), U'\u0416');
  // Alt and a letter still work in UTF-8 mode.
  EXPECT_EQ(DecodeKeys("\x1bx\x1b[A", true), (std::vector<int>{0x2D00, 0x4800}));
}

// Between the paste markers every byte is text: an Escape (alone, before a
// line end, or beginning something that is not the end marker) and the
// other control bytes are dropped, line ends are breaks, and the keys after
// the paste are keys again.
TEST(KeyDecoder, PasteIsText) {
  constexpr int kBreak = kKeyPastedBreak;
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"line ends of every kind", "a\rb\nc\r\nd\n\n", {'a', kBreak, 'b', kBreak, 'c', kBreak, 'd', kBreak, kBreak}},
      {"Escape and a line end", "x\x1b\ry", {'x', kBreak, 'y'}},
      {"control bytes and a tab", std::string("\x01\x03\x08\x7f\x00\x1a\tq", 8), {' ', 'q'}},
      {"sequences inside", "\x1b[A\x1b[201x\x1bOP", {'[', 'A', '[', '2', '0', '1', 'x', 'O', 'P'}},
      {"two Escapes before the end", "\x1b\x1b", {}},
      {"UTF-8", "\xc3\xa9\xe2\x82\xac", {CharKey(U'\u00E9'), CharKey(U'\u20AC')}},
  };
  for (const auto& c : cases) {
    const std::string bytes = "k\x1b[200~" + c.bytes + "\x1b[201~\x1b[B\x1b";
    std::vector<int> want{'k'};
    want.insert(want.end(), c.keys.begin(), c.keys.end());
    want.push_back(kKeyDown);
    want.push_back(kKeyEscape);
    EXPECT_EQ(DecodeKeys(bytes, true), want) << c.what;
  }
}

// A paste comes in reads of any size, with pauses between them: the escape
// wait decides nothing inside it, and a marker or a character cut by a
// read is whole again.
TEST(KeyDecoder, PasteSplitAcrossReadsAndPauses) {
  const std::string bytes = "\x1b[200~\xc3\xa9\x1b\r\x1b[201~";
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder d;
    d.SetUtf8(true);
    std::vector<int> out;
    for (char c : bytes.substr(0, cut)) d.Add(uint8_t(c), out);
    if (cut >= 6) {
      EXPECT_TRUE(d.Pasting()) << cut;
      EXPECT_FALSE(d.Pending()) << cut;
      d.Timeout(out);
    }
    for (char c : bytes.substr(cut)) d.Add(uint8_t(c), out);
    EXPECT_FALSE(d.Pasting()) << cut;
    EXPECT_EQ(out, (std::vector<int>{CharKey(U'\u00E9'), kKeyPastedBreak})) << cut;
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedNotEchoed) {
  std::string seq = "\x1b[" + std::string(200, '1') + "~z";
  EXPECT_EQ(DecodeKeys(seq), std::vector<int>{'z'});
}

}  // namespace
}  // namespace tumek
