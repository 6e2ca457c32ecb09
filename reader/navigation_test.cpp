/*
 * Checks the reader's movements without message files, by setting the global area list, settings
 * and loaded message directly and reading back curr_msg, lastread_msg, root and back. The
 * Navigation fixture provides one area of 20 messages, and its load() stands in for reading a
 * message with given reply links. The tests after it do not use the fixture, so they fill the
 * globals themselves and clear the area list where they used it. Since all this state is shared by
 * the whole program, a test that leaves some behind can change the result of another.
 */
#include "reader/navigation.h"

#include <gtest/gtest.h>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "reader/area_switch.h"
#include "reader/commands.h"

namespace tumek {
namespace {

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    arealist.assign(1, MsgArea{});
    switch_vars.current_area = 0;
    area().status = 1;
    area().msg_count = 20;
    area().lowest = 1;
    area().curr_msg = 1;
    area().lastread_msg = 0;
    // These are globals that outlive a test, so each one starts its walk from message 1 again.
    root = back = areastart = 1;
  }
  void TearDown() override {
    message.reset();
    arealist.clear();
  }
  MsgArea& area() { return arealist[0]; }
  // Replaces the loaded message. The replies go into the slots from the first on, and a 0 in the
  // list leaves an empty slot, which several tests rely on.
  void load(uint32_t reply_to, std::initializer_list<uint32_t> replies) {
    message = std::make_unique<MessageRecord>();
    message->reply_to = reply_to;
    size_t i = 0;
    for (uint32_t r : replies) message->replies[i++] = r;
  }
};

TEST_F(Navigation, StepsStopAtBothEnds) {
  area().curr_msg = 20;
  right();
  EXPECT_EQ(area().curr_msg, 20u);
  EXPECT_EQ(direction, 0);
  area().curr_msg = 1;
  left();
  EXPECT_EQ(area().curr_msg, 1u);
  EXPECT_EQ(direction, 1);
}

// Nine steps from message 1 reach 10, and six back reach 4 with the last-read position still 10.
// The next step right then records 5.
TEST_F(Navigation, LastReadFollowsRightButNotLeft) {
  for (int i = 1; i < 10; ++i) right();
  EXPECT_EQ(area().lastread_msg, 10u);
  for (int i = 0; i < 6; ++i) left();
  EXPECT_EQ(area().curr_msg, 4u);
  EXPECT_EQ(area().lastread_msg, 10u);
  right();
  EXPECT_EQ(area().lastread_msg, 5u);  // highest can lower it
}

TEST_F(Navigation, FirstLastAndAreaStart) {
  area().curr_msg = 7;
  // go_last has to limit this to the 20 messages present; lastread_msg itself stays 30 until
  // astart records 5.
  area().lastread_msg = 30;  // beyond the count
  go_last();
  EXPECT_EQ(area().curr_msg, 20u);
  first();
  EXPECT_EQ(area().curr_msg, 1u);
  areastart = 5;
  astart();
  EXPECT_EQ(area().curr_msg, 5u);
  EXPECT_EQ(area().lastread_msg, 5u);
  slast();
  EXPECT_EQ(area().curr_msg, 20u);
  EXPECT_EQ(area().lastread_msg, 20u);
}

// Follows one walk through both kinds of link. The message is loaded anew before link_from because
// the links come from the loaded message, not from curr_msg.
TEST_F(Navigation, ReplyWalkHomeAndBack) {
  area().curr_msg = 3;
  highest();  // root = 3
  load(0, {8});
  go_next();  // 3 -> 8 along the first reply
  EXPECT_EQ(area().curr_msg, 8u);
  EXPECT_EQ(back, 3u);
  EXPECT_EQ(area().lastread_msg, 8u);
  load(2, {});
  link_from();  // 8 -> 2
  EXPECT_EQ(area().curr_msg, 2u);
  EXPECT_EQ(area().lastread_msg, 8u);  // link jumps only raise it
  EXPECT_EQ(root, 3u);
  // Goes to root 3 and keeps 2 as the way back, which go_back then uses.
  go_root();
  EXPECT_EQ(area().curr_msg, 3u);
  EXPECT_EQ(back, 2u);
  go_back();
  EXPECT_EQ(area().curr_msg, 2u);
}

TEST_F(Navigation, LinksNeedAMessageWithLinks) {
  area().curr_msg = 4;
  // No message is loaded yet, so both calls must return before they look at any link.
  link_from();
  go_next();
  EXPECT_EQ(area().curr_msg, 4u);
  // Now there is a message, but with no stored links; the search by control lines must find
  // nothing either.
  load(0, {});
  link_from();
  go_next();
  link_to();  // no links: no list, no move
  EXPECT_EQ(area().curr_msg, 4u);
  load(0, {0, 25, 0, 31});
  EXPECT_EQ(reply_links(*message), (std::vector<uint32_t>{25, 31}));
}

TEST_F(Navigation, SingleReplyLinkToWithoutList) {
  area().curr_msg = 4;
  area().lastread_msg = 4;
  // Two empty slots come before the only link, so it must be found by value and not by slot. The
  // jump raises lastread_msg from 4 to 12.
  load(0, {0, 0, 12});
  link_to();
  EXPECT_EQ(area().curr_msg, 12u);
  EXPECT_EQ(area().lastread_msg, 12u);
}

TEST_F(Navigation, LinkChoiceTexts) {
  const std::string t = link_choice_text(42, std::string("A very long sender name beyond"));
  EXPECT_EQ(t, "   42 : A very long sender nam");  // 22 characters of the name
  EXPECT_EQ(link_choice_number(t), 42u);
  EXPECT_EQ(link_choice_text(7, std::nullopt), "    7 : ");
  std::string cyrillic;
  for (int i = 0; i < 30; ++i) cyrillic += "\u0416";
  // The letter takes two bytes in UTF-8, so 22 columns are 44 bytes; a cut by bytes would keep
  // only 11 letters.
  EXPECT_EQ(link_choice_text(7, cyrillic), "    7 : " + cyrillic.substr(0, 22 * 2));
}

TEST_F(Navigation, JumpDialogAcceptsOnlyNumbersInRange) {
  EXPECT_EQ(jump_target("7", 20), 7u);
  EXPECT_EQ(jump_target("20", 20), 20u);
  EXPECT_EQ(jump_target("0", 20), 0u);   // keep the current message
  EXPECT_EQ(jump_target("", 20), 0u);
  EXPECT_EQ(jump_target("  ", 20), 0u);
  EXPECT_EQ(jump_target("21", 20), std::nullopt);  // dialog stays open
  EXPECT_EQ(jump_target("-3", 20), std::nullopt);
}

TEST(NeighbourArea, PlainAndAfterScan) {
  arealist.assign(4, MsgArea{});
  // Every area starts fully read, so a scan has nothing to stop at until one is changed.
  for (MsgArea& a : arealist) a.msg_count = a.lastread_msg = 5;
  EXPECT_EQ(neighbour_area(0, -1, false), 3);  // wraps backwards
  EXPECT_EQ(neighbour_area(3, 1, false), 0);
  EXPECT_EQ(neighbour_area(0, 1, true), 1);    // nothing unread: plain neighbour
  // One unread message in area 2: going forward from 0 the scan passes 1, and going backward it
  // wraps to 3 and passes that.
  arealist[2].lastread_msg = 4;
  EXPECT_EQ(neighbour_area(0, 1, true), 2);
  EXPECT_EQ(neighbour_area(0, -1, true), 2);
  // The scan tries 3, 0 and 1, comes back to 2 without testing it and falls back to the plain
  // neighbour.
  EXPECT_EQ(neighbour_area(2, 1, true), 3);    // only itself unread
  arealist.resize(1);
  EXPECT_EQ(neighbour_area(0, 1, false), 0);
  arealist.clear();
}

TEST(View, TogglesHiddenLinesAndDropsTheMessage) {
  message = std::make_unique<MessageRecord>();
  const int before = switch_vars.ShowNotes;
  view();
  EXPECT_NE(switch_vars.ShowNotes, before);
  EXPECT_EQ(message, nullptr);
  // The message is already gone here; the switch must turn back all the same.
  view();
  EXPECT_EQ(switch_vars.ShowNotes, before);
}

}  // namespace
}  // namespace tumek

namespace tumek {
namespace {

TEST(SetupArea, TakesIdentityTemplateAndResetsTheWalk) {
  arealist.assign(1, MsgArea{});
  switch_vars.current_area = 0;
  MsgArea& a = arealist[0];
  // Not 1, so that root, back and areastart can be seen to take the area's current message.
  a.curr_msg = 6;
  a.user_index = 1;
  a.template_index = 1;
  user_list[1].name = "Second Self";
  user_list[1].offset = 3;
  user_list[1].lastread_name = "lastread.two";
  templates = {"one.tpl", "two.tpl"};
  // Leftovers of an earlier area, which SetupArea has to reset to 0.
  lastfound = 9;
  direction = 1;
  SetupArea();
  EXPECT_EQ(string_vars.username, "Second Self");
  EXPECT_EQ(switch_vars.user_offset, 3);
  EXPECT_EQ(string_vars.lastread_file, "lastread.two");
  EXPECT_EQ(string_vars.template_file, "two.tpl");
  EXPECT_EQ(lastfound, 0u);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(root, 6u);
  EXPECT_EQ(back, 6u);
  EXPECT_EQ(areastart, 6u);

  // An identity without its own lastread name uses the first identity's,
  // not the one in use; without templates there is no template file.
  a.user_index = 2;
  // Differs from "lastread.two", which is still in use from the first call, so the check can tell
  // the two apart.
  user_list[0].lastread_name = "lastread.one";
  user_list[2].name = "Third";
  templates.clear();
  SetupArea();
  EXPECT_EQ(string_vars.username, "Third");
  EXPECT_EQ(string_vars.lastread_file, "lastread.one");
  EXPECT_FALSE(string_vars.template_file);

  // The identities are global as well and are emptied for the tests that follow.
  user_list[0] = UserEntry{};
  user_list[1] = UserEntry{};
  user_list[2] = UserEntry{};
  arealist.clear();
}

}  // namespace
}  // namespace tumek
