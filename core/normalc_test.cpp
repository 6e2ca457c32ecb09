#include "core/normalc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tumek {
namespace {

// The plain byte-at-a-time form the fast normaliser must match.
std::string reference(const std::string& in, int strip, int mode) {
  std::string out;
  for (char c : in) {
    if (strip && static_cast<unsigned char>(c) == 0x8D) continue;
    if (c == '\n') continue;
    if (c == '\r') {
      out += '\n';
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    if (mode == 1 && ((u >= 'A' && u <= 'M') || (u >= 'a' && u <= 'm'))) c = static_cast<char>(u + 13);
    else if (mode == 1 && ((u >= 'N' && u <= 'Z') || (u >= 'n' && u <= 'z'))) c = static_cast<char>(u - 13);
    else if (mode == 2 && u >= 33 && u <= 126) c = static_cast<char>(u + 47 <= 126 ? u + 47 : u - 47);
    out += c;
  }
  return out;
}

class NormalizeModes : public ::testing::Test {
 protected:
  void TearDown() override {
    stripSoft = 0;
    rot13 = 0;
  }
};

// Texts of every length around the chunk sizes, dense in the bytes that are
// dropped or changed, so a drop at any place of a chunk, at its edges and in
// the tail is seen; in place, into a buffer and appended.
TEST_F(NormalizeModes, MatchesBytewiseFormInEveryMode) {
  std::mt19937 rng(7);
  const std::string alphabet = std::string("\r\n\x8D\x8E\x0D Az~!mn") + '\0' + "\xFF";
  for (int strip = 0; strip <= 1; ++strip) {
    for (int mode = 0; mode <= 3; ++mode) {
      stripSoft = strip;
      rot13 = mode;
      for (size_t len = 0; len < 140; ++len) {
        for (int round = 0; round < 4; ++round) {
          std::string in;
          for (size_t i = 0; i < len; ++i) {
            // mostly ordinary text, so that whole chunks without a drop occur
            in += rng() % 4 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>('a' + rng() % 26);
          }
          const std::string want = reference(in, strip, mode == 3 ? 0 : mode);
          std::string in_place = in;
          normalize(in_place);
          ASSERT_EQ(in_place, want) << "strip " << strip << " mode " << mode << " len " << len;
          std::string appended = "head";
          normalize_append(appended, in);
          ASSERT_EQ(appended, "head" + want);
        }
      }
    }
  }
}

TEST_F(NormalizeModes, HandleRotFollowsTheMode) {
  rot13 = 1;
  EXPECT_EQ(handle_rot('a'), 'n');
  EXPECT_EQ(handle_rot('N'), 'A');
  rot13 = 2;
  EXPECT_EQ(handle_rot('!'), 'P');
  EXPECT_EQ(handle_rot(' '), ' ');
  rot13 = 0;
  EXPECT_EQ(handle_rot('a'), 'a');
}

TEST_F(NormalizeModes, RotatingTwiceGivesEveryByteBack) {
  for (int mode : {1, 2}) {
    rot13 = mode;
    for (int c = 0; c < 256; ++c) {
      const char b = static_cast<char>(c);
      ASSERT_EQ(handle_rot(handle_rot(b)), b) << "mode " << mode << " byte " << c;
    }
  }
  // Reading a message rotates its text the same way.
  std::string text = "Hello, World!";
  rot13 = 1;
  normalize(text);
  EXPECT_EQ(text, "Uryyb, Jbeyq!");
  normalize(text);
  EXPECT_EQ(text, "Hello, World!");
  rot13 = 2;
  text = "P! ~";
  normalize(text);
  EXPECT_EQ(text, "!P O");
  rot13 = 0;
}

}  // namespace
}  // namespace tumek
