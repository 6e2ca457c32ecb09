/*
 * Checks name lookup, control lines, decoding and encoding against fixed tables, then compares
 * table decoding with a plain iconv loop over every byte value and over random text. That
 * comparison shows only agreement with iconv, since both sides rest on the same library; the bytes
 * written out by hand pin the mappings themselves. The tested code keeps its descriptors and byte
 * tables in statics, so later tests in a run reuse what earlier ones opened.
 */
#include "core/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>

#include "core/utf8.h"

namespace tumek {
namespace {

// Lookup tries the exact names first, then the folded form: "+7_FIDO" loses its underscore and
// matches the alias "+7FIDO" of CP866, and "iso8859-1" becomes "ISO88591", an alias of LATIN-1.
TEST(Charset, NamesAndAliases) {
  struct {
    const char* given;
    const char* known;  // null: not known
  } cases[] = {
      {"IBMPC", "CP437"},       {"cp437", "CP437"},           {"866", "CP866"},
      {"+7_FIDO", "CP866"},     {"koi8-r", "KOI8-R"},         {"KOI8-U", "KOI8-U"},
      {"iso8859-1", "LATIN-1"}, {"LATIN1", "LATIN-1"},        {"ISO-8859-15", "ISO-8859-15"},
      {"utf8", "UTF-8"},        {"Windows-1251", "CP1251"},   {"US-ASCII", "ASCII"},
      {"ISO-8859-5", "ISO-8859-5"}, {"KLINGON", nullptr},     {"", nullptr},
  };
  for (auto& c : cases) {
    auto got = KnownCharset(c.given);
    if (c.known)
      EXPECT_EQ(got, std::optional<std::string>(c.known)) << c.given;
    else
      EXPECT_EQ(got, std::nullopt) << c.given;
  }
}

TEST(Charset, ControlLines) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows:
  // joined, the C of CHRS would become part of the number.
  EXPECT_EQ(ControlLineCharset("\x01" "CHRS: CP866 2\n"), "CP866");
  EXPECT_EQ(ControlLineCharset("\x01" "CHRS: UTF-8 4"), "UTF-8");
  EXPECT_EQ(ControlLineCharset("\x01" "CODEPAGE: 437"), "CP437");
  EXPECT_EQ(ControlLineCharset("\x01" "CHARSET: LATIN1"), "LATIN-1");
  EXPECT_EQ(ControlLineCharset("\x01" "CHRS: KLINGON 2"), std::nullopt);
  EXPECT_EQ(ControlLineCharset("\x01" "MSGID: 1:2/3 abc"), std::nullopt);
  EXPECT_EQ(ControlLineCharset("CHRS: CP866 2"), std::nullopt) << "not a control line";
  EXPECT_EQ(ChrsValue("CP866"), "CP866 2");
  EXPECT_EQ(ChrsValue("UTF-8"), "UTF-8 4");
  EXPECT_EQ(ChrsValue("LATIN-1"), "LATIN-1 2");
}

// "Привет" and "é" in each set, and back.
TEST(Charset, DecodeAndEncodeEachSet) {
  // One byte reads differently from set to set: A4 is the euro sign in ISO-8859-15 but a letter in
  // KOI8-U, so text decoded with the wrong set does not pass.
  struct {
    const char* set;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
      {"CP1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
      {"CP437", "caf\x82 \xC9\xCD", "café ╔═"},
      {"CP850", "caf\x82", "café"},
      {"LATIN-1", "caf\xE9", "café"},
      {"CP1252", "\x80 caf\xE9", "€ café"},
      {"ISO-8859-15", "\xA4", "€"},
      {"ISO-8859-2", "\xB1", "ą"},
      {"CP1250", "\xB9", "ą"},
      {"CP852", "\xA5", "ą"},
      {"KOI8-U", "\xA4", "є"},
      {"UTF-8", "caf\xC3\xA9 \xE4\xB8\xAD", "café 中"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(DecodeText(c.bytes, c.set), c.text) << c.set;
    Encoded e = EncodeText(c.text, c.set);
    EXPECT_TRUE(e.ok) << c.set;
    EXPECT_EQ(e.bytes, c.bytes) << c.set;
  }
}

// Byte 8D hex is a soft return to drop in the default set's mail and where
// the set has no character for it; elsewhere it is text and stays.
TEST(Charset, SoftReturnsDroppedOnlyWhereTheByteIsNoText) {
  // KLINGON is unknown and falls back to the default set, so its byte is dropped. In the UTF-8 row
  // 8D is the second byte of both D1 8D and C3 8D.
  struct {
    const char* set;
    std::string text;      // holding byte 8D
    const char* kept_as;   // the text decoded where the byte stays; null: dropped
  } cases[] = {
      {"CP437", "\x8D", nullptr},        {"IBMPC", "\x8D", nullptr},
      {"KLINGON", "\x8D", nullptr},      {"LATIN-1", "\x8D", nullptr},
      {"ISO-8859-5", "\x8D", nullptr},   {"CP1252", "\x8D", nullptr},
      {"ASCII", "\x8D", nullptr},        {"UTF-8", "\xD1\x8D \xC3\x8D", "э Í"},
      {"CP866", "\x8D", "Н"},            {"CP1251", "\x8D", "Ќ"},
      {"KOI8-R", "\x8D", "█"},           {"KOI8-U", "\x8D", "█"},
      {"CP850", "\x8D", "ì"},            {"CP852", "\x8D", "Ź"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DropsSoftReturns(c.set), c.kept_as == nullptr) << c.set;
    // DecodeText never drops the byte itself, so its result is compared only where the byte counts
    // as text.
    if (c.kept_as) {
      EXPECT_EQ(DecodeText(c.text, c.set), c.kept_as) << c.set;
    }
  }
}

TEST(Charset, BadBytesBecomeReplacementsAndMissingCharactersAreNamed) {
  // C3 opens a two-byte character that "(" cannot continue, so C3 alone is replaced and "("
  // survives.
  EXPECT_EQ(DecodeText("a\xC3(\xFF", "UTF-8"), "a\uFFFD(\uFFFD");
  EXPECT_EQ(DecodeText("\x81x", "CP1252"), "\uFFFDx") << "a byte the set leaves undefined";
  EXPECT_EQ(DecodeText("\xE9", "ASCII"), "\uFFFD");
  EXPECT_EQ(DecodeText("\x01" "ctl", "CP437"), "\x01" "ctl") << "controls stay controls";
  Encoded e = EncodeText("Привет café", "CP866");
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.missing, "é");
  // "Привет caf" converts before é fails; that partial output must be cleared so no caller stores
  // half a text.
  EXPECT_TRUE(e.bytes.empty());
  e = EncodeText("中", "LATIN-1");
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.missing, "中");
  EXPECT_TRUE(EncodeText("plain", "ASCII").ok);
  e = EncodeText("caf\x82 ok", "UTF-8");
  EXPECT_FALSE(e.ok) << "bytes that are no UTF-8 are not stored as UTF-8";
  EXPECT_EQ(e.missing, "\x82");
}

TEST(Charset, NearestCharacterForAnotherTerminalSet) {
  EXPECT_EQ(NearestInCodeset("é", "ISO-8859-1"), "\xE9");
  // The "?" may come from iconv's transliteration or from the fallback for a failed conversion;
  // either passes.
  EXPECT_EQ(NearestInCodeset("中", "ISO-8859-1"), "?");
}

// `bytes` converted by iconv in one go, every byte it refuses as U+FFFD:
// what decoding an eight-bit set byte by byte from a table must give.
std::string IconvDecode(std::string_view bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-8", from);
  EXPECT_NE(cd, iconv_t(-1)) << from;
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    char buf[256];
    char* to = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &in, &left, &to, &room);
    out.append(buf, size_t(to - buf));
    // E2BIG only means buf is full: the loop goes on with an empty one. Any other error costs one
    // input byte and gives one U+FFFD.
    if (r == size_t(-1) && errno != E2BIG) {
      AppendUtf8(out, kReplacementChar);
      ++in, --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

TEST(Charset, EightBitSetsDecodeAsIconvDoes) {
  // UTF-8 is absent because it has no byte table; DecodeText handles it separately.
  const struct {
    const char* set;
    const char* iconv;
  } sets[] = {
      {"CP437", "CP437"},   {"CP850", "CP850"},   {"CP852", "CP852"},         {"CP866", "CP866"},
      {"CP1250", "CP1250"}, {"CP1251", "CP1251"}, {"CP1252", "CP1252"},       {"KOI8-R", "KOI8-R"},
      {"KOI8-U", "KOI8-U"}, {"LATIN-1", "ISO-8859-1"}, {"ISO-8859-2", "ISO-8859-2"},
      {"ISO-8859-5", "ISO-8859-5"}, {"ISO-8859-15", "ISO-8859-15"}, {"ASCII", "ASCII"},
  };
  // A fixed seed, so that a failing text comes up again on the next run.
  std::mt19937 rng(866);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 60), ascii_run(0, 20);
  for (const auto& s : sets) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += char(b);
    EXPECT_EQ(DecodeText(every_byte, s.set), IconvDecode(every_byte, s.iconv)) << s.set;
    for (int round = 0; round < 200; ++round) {
      std::string bytes;
      for (int n = length(rng); n > 0; --n) {
        bytes += char(byte(rng));
        // Runs of up to 20 ASCII characters between random bytes make the decoder switch between
        // its eight-byte copy and the lookup per byte, at varying offsets.
        if (n % 3 == 0) bytes.append(size_t(ascii_run(rng)), 'x');
      }
      ASSERT_EQ(DecodeText(bytes, s.set), IconvDecode(bytes, s.iconv)) << s.set << " " << testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace tumek
