// The message list driven with typed keys on a fake terminal over a small
// Fido area.
#include "reader/msglist.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/colors.h"
#include "reader/reader_test_support.h"

namespace tumek {
namespace {

constexpr const char* kUp = "\x1b[A";
constexpr const char* kDel = "\x1b[3~";
constexpr const char* kAltX = "\x1bx";

class MessageList : public reader_test::ReaderAreaTest {
 protected:
  void SetUp() override {
    ReaderAreaTest::SetUp();
    make_area(AREA_ECHOMAIL);
    put(1, {.from = "Ann", .to = "All", .subject = "One", .text = "1\r"});
    put(2, {.from = "Bob", .to = "Ann Reader", .subject = "Two", .text = "2\r"});
    put(3, {.from = "Cy", .to = "All", .subject = std::string(80, 's'), .text = "3\r"});
    ASSERT_EQ(open_area(), 3u);
    CurArea().curr_msg = 2;
    switch_vars.Confirm = 0;
  }
};

TEST_F(MessageList, ShowsFromTheCurrentMessageAndReadsOnlyWhatIsShown) {
  io_.input = kAltX;
  const uint64_t before = list_headers_read();
  do_list();
  EXPECT_EQ(list_headers_read() - before, 2u);
  EXPECT_EQ(row(2), "│    2  Bob             Ann Reader      Two" + std::string(36, ' ') + "│");
  EXPECT_EQ(row(3), "│    3  Cy              All             " + std::string(39, 's') + "│");
  EXPECT_EQ(row(4), "│" + std::string(78, ' ') + "│");
  EXPECT_EQ(attr(2, 5), cm[ListSelect]);
  EXPECT_EQ(attr(3, 5), cm[ListNorm]);
  EXPECT_EQ(CurArea().curr_msg, 2u);  // left without a choice
}

TEST_F(MessageList, UpScrollsTheFirstMessageInAndEnterPicksIt) {
  io_.input = std::string(kUp) + kUp + "\r";
  do_list();
  EXPECT_EQ(row(2).substr(3, 10), "    1  Ann");
  EXPECT_EQ(row(3).substr(3, 10), "    2  Bob");
  EXPECT_EQ(attr(3, 5), cm[ListInfo]);  // to the user
  EXPECT_EQ(CurArea().curr_msg, 1u);
}

TEST_F(MessageList, ADeleteThatFailsIsReportedAndKeepsTheMessage) {
  // Gone under the list: its row stays empty and deleting it fails.
  std::filesystem::remove(dir_.file("2.msg"));
  io_.input = std::string(kDel) + "\r" + kAltX;
  do_list();
  EXPECT_NE(io_.output.find("Message 2 could not be deleted"), std::string::npos);
  EXPECT_EQ(CurArea().msg_count, 3u);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("3.msg")));
}

// Names and subjects in CP866 are decoded and cut by columns: a long
// Russian subject fills its column, nothing is cut inside a character.
TEST_F(MessageList, NamesAndSubjectsInOtherSetsFillTheirColumns) {
  TTSetUtf8(true);
  CurArea().charset = "CP866";
  const std::string zhe866 = "\x86", zhe = "\u0416";  // the letter in CP866 and in UTF-8
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  put(4, {.from = times(zhe866, 20), .to = "All", .subject = times(zhe866, 71), .text = "4\r"});
  ASSERT_EQ(open_area(), 4u);
  CurArea().curr_msg = 4;
  io_.input = std::string("\x1bs") + kAltX;  // the long subject column
  do_list();
  EXPECT_EQ(row(2), "\u2502    4  " + times(zhe, 15) + " " + times(zhe, 55) + "\u2502");
}

}  // namespace
}  // namespace tumek

namespace tumek {
namespace {

TEST(ListRow, ColumnsAreCountedInCharacters) {
  ListEntry e;
  e.msgn = 12;
  e.uid = 345;
  e.marked = 1;
  e.from_name = "J\xc3\xbcrgen M\xc3\xbcller-Schmidt";  // UTF-8
  e.to_name = "All";
  e.subject = "Hi";
  EXPECT_EQ(list_row_text(e, false, false, 40),
            "   12 +J\xc3\xbcrgen M\xc3\xbcller-S All             H");
  EXPECT_EQ(list_row_text(e, true, true, 30), "  345 +J\xc3\xbcrgen M\xc3\xbcller-S Hi     ");
}

}  // namespace
}  // namespace tumek
