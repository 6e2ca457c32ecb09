#include "reader/area_entry.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace tumek {
namespace {

MsgArea area(const char* desc, uint32_t count, uint32_t lastread) {
  MsgArea a;
  a.description = desc;
  a.msg_count = count;
  a.lastread_msg = lastread;
  return a;
}

TEST(AreaEntry, CountsMarkAndColumns) {
  const std::string row = area_list_entry(area("Fidonet Chat", 120, 100), false, 80);
  ASSERT_EQ(row.size(), 75u);
  EXPECT_EQ(row.substr(0, 31), "+Fidonet Chat                  ");
  EXPECT_EQ(row.substr(54), "    120     20    100");
  // Screen columns: the row is drawn from column 2, so the numbers end at 76.
  EXPECT_EQ(row.find_first_not_of(' ', 31), 58u);
}

TEST(AreaEntry, LastReadBeyondCountAndNothingNew) {
  EXPECT_EQ(area_list_entry(area("A", 120, 150), false, 80).substr(54), "    120    120    120");
  const std::string seen = area_list_entry(area("B", 5, 5), false, 80);
  EXPECT_EQ(seen[0], ' ');
  EXPECT_EQ(seen.substr(54), "      5      0      5");
}

TEST(AreaEntry, DashesUntilOpenedOrScanned) {
  const std::string never = area_list_entry(area("Local", 0, 0), false, 80);
  EXPECT_EQ(never, " Local" + std::string(53, ' ') + " -      -      -");
  const std::string scanned = area_list_entry(area("Local", 0, 0), true, 80);
  EXPECT_EQ(scanned.substr(54), "      0      0      0");
  // Descriptions are cut to 30 characters.
  const std::string longer = area_list_entry(area("0123456789012345678901234567890123", 1, 0), false, 80);
  EXPECT_EQ(longer.substr(1, 31), "012345678901234567890123456789 ");
}

TEST(AreaEntry, DescriptionsInOtherScriptsKeepTheColumns) {
  // Cyrillic letters take a column each (two bytes), CJK ones two columns.
  const std::string row = area_list_entry(area("\u041D\u043E\u0432\u043E\u0441\u0442\u0438 \u6f22\u5b57", 120, 100),
                                          false, 80);
  EXPECT_EQ(TextWidth(row), 75);
  EXPECT_EQ(row.substr(row.size() - 21), "    120     20    100");
  std::string cjk;
  for (int i = 0; i < 20; ++i) cjk += "\u6f22";
  const std::string cut = area_list_entry(area(cjk.c_str(), 0, 0), false, 80);
  EXPECT_EQ(cut.substr(0, 1 + 15 * 3 + 1), " " + cjk.substr(0, 15 * 3) + " ");  // 30 columns of it
  EXPECT_EQ(TextWidth(cut), 75);
}

TEST(AreaEntry, CountsFollowTheRightEdgeOnWideScreens) {
  for (int width : {180, 182, 200, 300}) {
    const std::string row = area_list_entry(area("Wide", 120, 100), false, width);
    EXPECT_EQ(row.size(), static_cast<size_t>(width - 5)) << width;
    EXPECT_TRUE(row.ends_with("    120     20    100")) << width;
    EXPECT_TRUE(area_list_entry(area("Wide", 0, 0), false, width).ends_with(" -      -      -")) << width;
  }
}

std::vector<MsgArea> named(std::initializer_list<std::pair<const char*, const char*>> areas) {
  std::vector<MsgArea> list;
  for (const auto& [description, tag] : areas) {
    MsgArea a;
    a.description = description;
    a.tag = tag;
    list.push_back(a);
  }
  return list;
}

TEST(AreaEntry, TypedNameFromSelectionThenWraps) {
  const auto areas = named({{"Local", ""}, {"LinuxNet", ""}, {"Fidonet", ""}, {"Linux2", ""}});
  EXPECT_EQ(find_area(areas, 0, "L"), 0);
  EXPECT_EQ(find_area(areas, 0, "LI"), 1);
  EXPECT_EQ(find_area(areas, 2, "l"), 3);   // from the selection on, case ignored
  EXPECT_EQ(find_area(areas, 2, "LOC"), 0);  // wraps to the first
  EXPECT_EQ(find_area(areas, 0, "Q"), -1);
  EXPECT_EQ(find_area(areas, 0, "X"), 1);  // inside "LinuxNet", when nothing better fits
  EXPECT_EQ(find_area(areas, 0, "LOCALS"), -1);
  EXPECT_EQ(find_area({}, 0, "L"), -1);
  EXPECT_EQ(find_area(areas, 0, ""), -1);
}

// Blanks are part of the name, the tag counts as well as the description,
// and whole words win over the start of a word, which wins over a piece of
// one.
TEST(AreaEntry, TypedNameTakesBlanksTagsAndWholeWordsFirst) {
  const auto areas = named({{"Club news (Hudson board 1)", ""},
                            {"Club chat (Hudson board 2)", ""},
                            {"General chat", "DEMO.CHAT"},
                            {"Chatter box", "DEMO.CHATTER"},
                            {"Unix and Linux help", "DEMO.UNIX"},
                            {"Netmail", ""}});
  struct Case {
    int from;
    const char* typed;
    int want;
  } cases[] = {
      {0, "CLUB C", 1},      // the blank is kept: not "CLUBC", not Club news
      {0, "CLUB CHAT", 1},
      {0, "CLUB ", 0},       // both whole-word matches; the selection stays
      {1, "CLUB", 1},
      {0, "CHAT", 1},        // a whole word ("chat") before "Chatter" at the start
      {2, "CHAT", 2},
      {0, "CHATT", 3},       // only the start of "Chatter" fits
      {0, "DEMO.UNIX", 4},   // the tag
      {0, "unix", 4},
      {0, "LINUX HELP", 4},  // words inside the description
      {0, "MAIL", 5},        // a piece of a word when nothing better fits
      {0, "HUDSON BOARD 2", 1},
      {0, "BOARD 3", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(find_area(areas, c.from, c.typed), c.want) << c.typed;
}

}  // namespace
}  // namespace tumek
