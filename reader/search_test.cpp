// Where searches start, which way they go, and what they find in a small
// Fido area.
#include "reader/search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/bmg.h"
#include "core/strextra.h"
#include "reader/navigation.h"
#include "reader/reader_test_support.h"

namespace tumek {
namespace {

using msgtext_test::FidoMsg;

TEST(SearchStart, ContinuesAfterTheLastHitInTheCurrentDirection) {
  struct Case {
    const char* what;
    std::string previous, text;
    uint32_t lastfound, curr, count;
    int direction;
    std::optional<uint32_t> from;  // nullopt: nothing to look at
    int step;
    uint32_t lastfound_after;
  } cases[] = {
      {"a new text starts on the current message", "old", "new", 4, 4, 9, 0, 4, 1, 0},
      {"the same text on the hit goes on after it", "Word", "word", 4, 4, 9, 0, 5, 1, 4},
      {"backwards it goes on before it", "word", "word", 4, 4, 9, 1, 3, -1, 4},
      {"moved off the hit: the current message again", "word", "word", 4, 6, 9, 0, 6, 1, 0},
      {"backwards from a new start", "old", "word", 0, 6, 9, 1, 6, -1, 0},
      {"nothing after a hit on the last message", "word", "word", 9, 9, 9, 0, std::nullopt, 1, 9},
      {"backwards from a hit on the last message", "word", "word", 9, 9, 9, 1, 8, -1, 9},
      {"nothing before a hit on message 1", "word", "word", 1, 1, 9, 1, std::nullopt, -1, 1},
      {"an empty area", "", "word", 0, 0, 0, 0, std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchMemory memory{c.text, c.previous};
    lastfound = c.lastfound;
    const std::optional<SearchWalk> walk = keyword_start(memory, c.text, c.curr, c.count, c.direction);
    ASSERT_EQ(walk.has_value(), c.from.has_value());
    if (walk) {
      EXPECT_EQ(walk->from, *c.from);
      EXPECT_EQ(walk->step, c.step);
    }
    EXPECT_EQ(lastfound, c.lastfound_after);
    if (c.count != 0) {
      EXPECT_EQ(stricmp(memory.previous, c.text), 0);
    }
  }
  lastfound = 0;
}

TEST(SearchStart, PersonalScansStartAfterTheCurrentMessage) {
  SearchMemory memory;
  lastfound = 3;
  EXPECT_EQ(personal_start(memory, "Ann Reader", 3, 5, 3)->from, 4u);
  EXPECT_EQ(lastfound, 0u);  // a name not looked for before starts a new scan
  EXPECT_EQ(memory.previous, "Ann Reader");
  lastfound = 3;
  EXPECT_EQ(personal_start(memory, "ann reader", 3, 5, 3)->from, 4u);
  EXPECT_EQ(lastfound, 3u);
  EXPECT_FALSE(personal_start(memory, "Ann Reader", 5, 5, 5));
  lastfound = 0;
}

// Nothing read in the area: its first message is looked at too; once the
// scan found it, the next call goes on after it.
TEST(SearchStart, PersonalScanOfANeverReadAreaBeginsAtTheFirstMessage) {
  SearchMemory memory;
  lastfound = 0;
  EXPECT_EQ(personal_start(memory, "Ann Reader", 1, 5, 0)->from, 1u);
  EXPECT_EQ(personal_start(memory, "Ann Reader", 0, 5, 0)->from, 1u);
  EXPECT_EQ(personal_start(memory, "Ann Reader", 1, 1, 0)->from, 1u);
  EXPECT_FALSE(personal_start(memory, "Ann Reader", 0, 0, 0));
  lastfound = 1;
  EXPECT_EQ(personal_start(memory, "Ann Reader", 1, 5, 0)->from, 2u);
  EXPECT_EQ(personal_start(memory, "Ann Reader", 1, 5, 1)->from, 2u) << "message 1 read";
  lastfound = 0;
}

// An area read as the searches read it: nothing marked received.
class SearchAreaTest : public msgtext_test::AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    set_rcvd = 0;
  }
  void TearDown() override {
    set_rcvd = 1;
    AreaTest::TearDown();
  }
};

class FindMessage : public SearchAreaTest {
 protected:
  void SetUp() override {
    SearchAreaTest::SetUp();
    make_area(AREA_ECHOMAIL);
    put(1, {.from = "Joe Sender", .to = "All", .subject = "Hello", .text = "Nothing here.\r"});
    put(2, {.from = "Joe Sender", .to = "Ann Reader", .subject = "Keyword in subject", .text = "Plain.\r"});
    put(3, {.from = "Cy", .to = "All", .subject = "Third", .text = "First line.\rThe KEYWORD is here.\r"});
    put(4, {.from = "", .to = "", .subject = "", .text = ""});
    put(5, {.from = "Dee", .to = "Ann Reader", .subject = "Fifth", .text = "No word.\r"});
    ASSERT_EQ(open_area(), 5u);
  }
  std::optional<uint32_t> find(const char* pattern, SearchWalk walk, SearchScope scope) {
    bmg_setsearch(pattern);
    std::optional<SearchHit> hit = find_message(walk, 5, scope, nullptr);
    if (!hit) return std::nullopt;
    EXPECT_TRUE(hit->msg);
    last_line_ = hit->line != nullptr ? hit->line->text : "";
    if (hit->line != nullptr) {
      EXPECT_TRUE(hit->line->flags & LINE_BLOCK);
    }
    return hit->msgn;
  }
  std::string last_line_;
};

TEST_F(FindMessage, WalksEitherWayAndMarksTheMatchingLine) {
  EXPECT_EQ(find("keyword", {1, 1}, SearchScope::whole), 2u);
  EXPECT_EQ(last_line_, "");  // a hit in the header shows the text from its top
  EXPECT_EQ(find("keyword", {3, 1}, SearchScope::whole), 3u);
  EXPECT_EQ(last_line_, "The KEYWORD is here.\n");
  EXPECT_EQ(find("keyword", {5, -1}, SearchScope::whole), 3u);
  EXPECT_EQ(find("keyword", {4, 1}, SearchScope::whole), std::nullopt);
  EXPECT_EQ(find("first line", {1, 1}, SearchScope::header), std::nullopt);  // text is not looked at
  EXPECT_EQ(find("third", {1, 1}, SearchScope::header), 3u);
  EXPECT_EQ(find("ann reader", {3, 1}, SearchScope::recipient), 5u);
  EXPECT_EQ(find("joe", {1, 1}, SearchScope::recipient), std::nullopt);  // the sender is not the recipient
}

TEST_F(FindMessage, StopsWhenThePollSaysSoAndMarksNothingReceived) {
  bmg_setsearch("ann reader");
  std::vector<uint32_t> polled;
  const SearchPoll stop_at_2 = [&](uint32_t n) {
    polled.push_back(n);
    return n == 2;
  };
  EXPECT_FALSE(find_message({1, 1}, 5, SearchScope::recipient, stop_at_2));
  EXPECT_EQ(polled, (std::vector<uint32_t>{1, 2}));
  std::optional<SearchHit> hit = find_message({1, 1}, 5, SearchScope::recipient, nullptr);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->msgn, 2u);
  EXPECT_FALSE(hit->msg->attrib & ATTR_RECEIVED);
  EXPECT_EQ(msgtext_test::read_file(dir_.file("2.msg")).substr(186, 2), std::string(2, '\0'));
}

// Messages in other character sets: the pattern, typed in UTF-8, is looked
// for in the decoded text and names, whatever case either has.
class FindDecoded : public SearchAreaTest {
 protected:
  void SetUp() override {
    SearchAreaTest::SetUp();
    make_area(AREA_ECHOMAIL).charset = "KOI8-R";  // for mail that names no set
    // "ПРИВЕТ" in CP866 to "ИВАН ПЕТРОВ"; "ПРИВЕТ" in KOI8-R (by the area's
    // set) to "Ivan"; "STRÖM" in Latin-1 to "All".
    put(1, {.to = "\x88\x82\x80\x8D \x8F\x85\x92\x90\x8E\x82", .subject = "CP866",
            .text = "\x01" "CHRS: CP866 2\r\x8F\x90\x88\x82\x85\x92 \x81\xE0\xA0\xE2\xE3\r"});
    put(2, {.to = "Ivan", .subject = "KOI8", .text = "\xF0\xF2\xE9\xF7\xE5\xF4 KOI8\r"});
    put(3, {.to = "All", .subject = "Latin", .text = "\x01" "CHRS: LATIN-1 2\rDer STR\xD6M\r"});
    ASSERT_EQ(open_area(), 3u);
  }
  std::optional<uint32_t> find(const char* pattern, uint32_t from, SearchScope scope) {
    bmg_setsearch(pattern);
    std::optional<SearchHit> hit = find_message({from, 1}, 3, scope, nullptr);
    return hit ? std::optional<uint32_t>(hit->msgn) : std::nullopt;
  }
};

TEST_F(FindDecoded, FindsWordsAndNamesInTheirOwnSetsIgnoringCase) {
  EXPECT_EQ(find("привет", 1, SearchScope::whole), 1u);
  EXPECT_EQ(find("привет", 2, SearchScope::whole), 2u);
  EXPECT_EQ(find("Братцы", 1, SearchScope::whole), std::nullopt);
  EXPECT_EQ(find("бРАТУ", 1, SearchScope::whole), 1u);
  EXPECT_EQ(find("ström", 1, SearchScope::whole), 3u);
  // The name is in the set the message's control line names, not the area's.
  EXPECT_EQ(find("иван петров", 1, SearchScope::recipient), 1u);
  EXPECT_EQ(find("Петров", 1, SearchScope::header), 1u);
  EXPECT_EQ(find("Петров", 2, SearchScope::header), std::nullopt);
  EXPECT_EQ(find("IVAN", 1, SearchScope::recipient), 2u);
}

// Three areas of three messages; mail to the user only in the last message
// of the third.
class PersonalScan : public reader_test::ReaderAreaTest {
 protected:
  void SetUp() override {
    ReaderAreaTest::SetUp();
    arealist.clear();
    for (int a = 0; a < 3; ++a) {
      const std::string path = dir_.file("area" + std::to_string(a));
      std::filesystem::create_directory(path);
      for (int m = 1; m <= 3; ++m) {
        const bool hit = a == 2 && m == 3;
        msgtext_test::write_file(path + "/" + std::to_string(m) + ".msg",
                                 msgtext_test::fido_bytes({.to = hit ? "Ann Reader" : "All", .text = "x\r"}));
      }
      MsgArea area;
      area.tag = area.description = "AREA" + std::to_string(a);
      area.path = path;
      area.area_flags = AREA_ECHOMAIL;
      arealist.push_back(area);
    }
    for (auto& u : user_list) u.name = "Ann Reader";
    switch_vars.area_count = 3;
    set_area(0);
    SetupArea();
  }
};

TEST_F(PersonalScan, GoesThroughTheAreasAndEndsWhereItBegan) {
  run_pmail();
  EXPECT_EQ(switch_vars.current_area, 2);
  EXPECT_EQ(CurArea().curr_msg, 3u);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->to_name, "Ann Reader");
  run_pmail();
  EXPECT_EQ(switch_vars.current_area, 0);
  EXPECT_EQ(CurArea().curr_msg, 0u) << "still never read: the reader starts at its first message";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.file("area1")), {}), 3)
      << "passing through read nothing: no last-read file";
}

// In areas where nothing was read the first message is personal mail too.
TEST_F(PersonalScan, LooksAtTheFirstMessageOfANeverReadArea) {
  msgtext_test::write_file(dir_.file("area1") + "/1.msg",
                           msgtext_test::fido_bytes({.to = "Ann Reader", .text = "x\r"}));
  run_pmail();
  EXPECT_EQ(switch_vars.current_area, 1);
  EXPECT_EQ(CurArea().curr_msg, 1u);
  run_pmail();
  EXPECT_EQ(switch_vars.current_area, 2);
  EXPECT_EQ(CurArea().curr_msg, 3u);
}

}  // namespace
}  // namespace tumek
