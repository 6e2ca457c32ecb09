/*
 * Checks the unpacking of text words, the case rule for names, the reading of whole data records
 * and the comparison of node keys. The record tests build their bytes by hand and write them to a
 * temporary directory, so each offset and length is known. Reading is tried on complete records,
 * on files cut at chosen points and on offsets outside the data.
 */
#include "lookup/vsev.h"

#include <gtest/gtest.h>

#include "lookup/lookup_test_support.h"
#include "lookup/vsevops.h"

namespace tumek {
namespace {

using namespace testing_support;

TEST(Unpack, WordsGiveThreeCharactersOfTheTable) {
  EXPECT_EQ(unpack(le16(0)), "   ");
  EXPECT_EQ(unpack(le16(1)), "  E");
  EXPECT_EQ(unpack(le16(1600 * 2 + 40 * 3 + 4)), "ANR");
  // The word is 44800 + 1080 + 38 = 45918, above 32767, so this also shows that words are read as
  // unsigned.
  EXPECT_EQ(unpack(le16(1600 * 28 + 40 * 27 + 38)), "'-9");
  EXPECT_EQ(unpack(le16(39)), "   ");  // the undefined 40th code reads as a blank
  EXPECT_EQ(unpack(le16(1) + "x"), "  E");  // an odd byte is no word
}

TEST(Mixstr, CapitalAfterEveryNonLetter) {
  const std::pair<const char*, const char*> cases[] = {
      {"FIRST O'LAST", "First O'Last"},
      {"ALPHA-BETA", "Alpha-Beta"},
      {"mcdONALD 2ND", "Mcdonald 2Nd"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    std::string text = in;
    mixstr(text);
    EXPECT_EQ(text, want);
  }
}

// A record written byte by byte: "JOE" / "JOE USER" would need packing by
// hand, so the texts are the words below.
std::string record(uint16_t flags, uint16_t hub, const std::string& packed, uint8_t system_len, uint8_t sysop_len,
                   uint8_t location_len) {
  // The hub word stands at offset 6 and the flags at 12, with call cost and message fee zero
  // between them. The single bytes below complete the 22 fixed bytes.
  std::string r = le16(2) + le16(203) + le16(7) + le16(hub) + le16(0) + le16(0) + le16(flags);
  r += '\0';
  r += static_cast<char>(3);  // phone
  r += static_cast<char>(2);  // password
  r += static_cast<char>(system_len);
  r += static_cast<char>(sysop_len);
  r += static_cast<char>(location_len);
  r += static_cast<char>(packed.size());
  r += '\0';
  return r + "123" + "pw" + packed;
}

// "ANR" "OST" "E  ": system "AN", sysop "ROS", location "TE".
const std::string kPacked = le16(1600 * 2 + 40 * 3 + 4) + le16(1600 * 5 + 40 * 6 + 7) + le16(1600 * 1);

TEST(VsevGetInfo, ReadsNumbersAndCutsThePackedText) {
  TempDir dir;
  const std::string path = dir.file("nodex.dat");
  const std::string first = record(0, 5, kPacked, 2, 3, 2);
  write_file(path, first + record(0x1000, 5, kPacked, 2, 3, 2));
  VsevRecord r;
  ASSERT_EQ(vsevGetInfo(r, path, 0), 0);
  EXPECT_EQ(r.zone, 2);
  EXPECT_EQ(r.net, 203);
  EXPECT_EQ(r.node, 7);
  EXPECT_EQ(r.point, 0);
  EXPECT_EQ(r.system, "An");
  EXPECT_EQ(r.sysop, "Ros");
  EXPECT_EQ(r.location, "Te");
  // Each record is 22 + 3 + 2 + 6 = 33 bytes, so the second starts at 33 and its text ends exactly
  // at the end of the file.
  ASSERT_EQ(vsevGetInfo(r, path, first.size()), 0);  // the last record of the file
  EXPECT_EQ(r.point, 5);                              // a point record: the hub field
}

TEST(VsevGetInfo, RecordsRunningPastTheEndAreNotRead) {
  TempDir dir;
  const std::string path = dir.file("nodex.dat");
  const std::string whole = record(0, 0, kPacked, 2, 3, 2);
  // The packed text starts at 27. Cuts 0, 10 and 21 break the fixed part, 22 and 26 end before the
  // text, and the last one loses only the final text byte.
  for (size_t cut : {0ul, 10ul, 21ul, 22ul, 26ul, whole.size() - 1}) {
    write_file(path, whole.substr(0, cut));
    VsevRecord r;
    EXPECT_EQ(vsevGetInfo(r, path, 0), 1) << cut;
  }
  write_file(path, whole);
  VsevRecord r;
  // An offset at the end of the file finds no bytes for the fixed part.
  EXPECT_EQ(vsevGetInfo(r, path, static_cast<int64_t>(whole.size())), 1);
  EXPECT_EQ(vsevGetInfo(r, path, -1), 1);
  EXPECT_EQ(vsevGetInfo(r, dir.file("missing.dat"), 0), 1);
}

TEST(CompareNode, ShortKeysHavePointZero) {
  NetAddress a;
  a.zone = 2, a.net = 203, a.node = 7;
  const std::string six = le16(2) + le16(203) + le16(7);
  EXPECT_EQ(compareNode(six, a, 6), 0);
  EXPECT_EQ(compareNode(six + le16(0), a, 8), 0);
  EXPECT_EQ(compareNode(six + le16(1), a, 8), 1);
  EXPECT_EQ(compareNode(le16(2) + le16(203) + le16(8), a, 6), 1);
  // The zone decides first: 1 is below 2, however large net and node are.
  EXPECT_EQ(compareNode(le16(1) + le16(999) + le16(99), a, 6), -1);
  // A six-byte key counts as point 0, which sorts before point 3 of the same node.
  a.point = 3;
  EXPECT_EQ(compareNode(six, a, 6), -1);
  EXPECT_EQ(compareNode(le16(0xFFFF) + le16(0) + le16(0), a, 6), -1);  // values are signed
}

}  // namespace
}  // namespace tumek
