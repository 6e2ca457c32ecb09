/*
 * Checks the text the help decoder prints, on two kinds of input. Well-formed files come from
 * running the help compiler on a source text, so those tests cover both modes together. Damaged
 * files are put together byte by byte, with counts and offsets that do not fit the body. Where the
 * order of messages and text matters, the two streams are also compared as one.
 */
#include <gtest/gtest.h>

#include "help/helpcmp.h"
#include "help/help_test_support.h"

namespace tumek {
namespace {

using help_test::run_helpcmp;
using help_test::run_helpinfo;
using help_test::Scratch;

constexpr const char kBanner[] = "Tumek help file decompiler\n";
// Expected when a topic's offset leads to nothing readable, or when the file ends before the
// topic's "*End".
constexpr const char kNoEnd[] = "HELPINFO: Input line too long!\n";

// A compiled file made by hand: header with `count`, the given offsets, body.
std::string compiled(uint32_t count, const std::vector<uint32_t>& offsets, const std::string& body) {
  // The length keeps the NUL, which a plain literal would lose. The count is written as given, not
  // taken from the offsets, so a test can make the two disagree.
  std::string bytes("cz\0", 3);
  bytes += static_cast<char>(count & 0xFF);
  bytes += static_cast<char>(count >> 8);
  for (uint32_t o : offsets)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((o >> (8 * i)) & 0xFF);
  return bytes + body;
}

// Returns what the decoder printed after its banner; `both`, when given, receives the two streams
// in the order they were written, banner included.
std::string compile_and_decode(const std::string& source, std::string* both = nullptr) {
  Scratch dir;
  run_helpcmp({"-hc", dir.write("h.src", source), dir.path("h.hlp")});
  auto r = run_helpinfo({"-hi", dir.path("h.hlp")});
  if (both) *both = r.both;
  // sizeof counts the array's closing NUL, hence the minus one here and below.
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1), kBanner);
  return r.out.substr(sizeof kBanner - 1);
}

TEST(HelpDecoder, UsageWithoutFileName) {
  auto r = run_helpinfo({"-hi"});
  EXPECT_EQ(r.out, std::string(kBanner) + "\nUsage: tumek -hi <helpfile_source>\n");
  EXPECT_EQ(r.err, "");
}

TEST(HelpDecoder, PrintsPagesOfAllTopicsWithoutMarkersOrBlankLines) {
  const std::string source =
      "; outside any topic, never shown\n"
      "*Begin Reader\n"
      "*High Reader keys\n"
      "\n"
      "Enter   next message\n"
      "*Page\n"
      "  indented second page\n"
      "*End\n"
      "between topics\n"
      "*Begin Editor\r\n"
      "dos line\r\n"
      "\r\n"
      "*Begin inside a topic is text\r\n"
      "*End\r\n";
  // "*High" stays because the decoder treats it as text. The inner "*Begin" is printed as a row of
  // the Editor topic, yet the compiler indexes it as well; that third topic meets "*End" at once
  // and adds nothing.
  EXPECT_EQ(compile_and_decode(source),
            "*High Reader keys\n"
            "Enter   next message\n"
            "  indented second page\n"
            "dos line\n"
            "*Begin inside a topic is text\n");
}

TEST(HelpDecoder, TopicWithoutEndIsPrintedAfterTheMessage) {
  std::string both;
  // Without "*End" the first topic runs on to the end of the file, through the second "*Begin", so
  // "last" is printed twice.
  EXPECT_EQ(compile_and_decode("*Begin\none\n*Page\ntwo\n*Begin\nlast\n", &both),
            "one\ntwo\n*Begin\nlast\nlast\n");
  // The message comes before the topic's text because the decoder looks for all pages before it
  // prints any.
  EXPECT_EQ(both, std::string(kBanner) + kNoEnd + "one\ntwo\n*Begin\nlast\n" + kNoEnd + "last\n");
}

TEST(HelpDecoder, AtMostTwentyPagesPerTopic) {
  std::string source = "*Begin\n";
  // Page 1 starts after "*Begin", so 19 of these "*Page" markers fill the list of 20. Page 20
  // still ends at the next marker, so page 21 does not run into it.
  for (int page = 1; page <= 22; ++page) source += "page " + std::to_string(page) + "\n*Page\n";
  source += "*End\n";
  std::string expected;
  for (int page = 1; page <= 20; ++page) expected += "page " + std::to_string(page) + "\n";
  EXPECT_EQ(compile_and_decode(source), expected);
}

TEST(HelpDecoder, LongLinesArePrintedInPiecesOf253) {
  // 300 letters make pieces of 253 and 47, and each is printed with its own line feed.
  const std::string line(300, 'a');
  EXPECT_EQ(compile_and_decode("*Begin\n" + line + "\n*End\n"),
            line.substr(0, 253) + "\n" + line.substr(253) + "\n");
}

TEST(HelpDecoder, SurvivesDamagedFiles) {
  // These 15 bytes start at offset 9 behind an index of one entry and at 13 behind two.
  const std::string topic = "*Begin\nok\n*End\n";
  // An offset that leads past the end gives the message, while one that lands on anything but
  // "*Begin" is passed over silently. With the index cut short, the one offset left is 9, the
  // length of the file itself.
  struct Case {
    const char* what;
    std::string bytes;
    std::string out;  // after the banner
    std::string err;
  } cases[] = {
      {"empty file", "", "", ""},
      {"header cut short", std::string("cz\0\1", 4), "", ""},
      {"index cut short", compiled(3, {9}, "").substr(0, 11), "", kNoEnd},
      // The 15 bytes of the body are read as three more (far too large) offsets.
      {"count larger than the index", compiled(500, {9}, topic), "ok\n", std::string(kNoEnd) + kNoEnd + kNoEnd},
      {"offset past the end", compiled(2, {13, 0xFFFFFFF0u}, topic), "ok\n", kNoEnd},
      {"offset not at a topic", compiled(1, {0}, topic), "", ""},
      {"offset in the middle of a line", compiled(1, {14}, topic), "", ""},
      {"topic at the very end without a line end", compiled(1, {9}, "*Begin"), "", kNoEnd},
      {"NUL ends a printed line", compiled(1, {9}, std::string("*Begin\nab\0cd\n\0\n*End\n", 20)), "ab\n", ""},
  };
  for (const auto& c : cases) {
    Scratch dir;
    auto r = run_helpinfo({"-hi", dir.write("h.hlp", c.bytes)});
    EXPECT_EQ(r.out, kBanner + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// With no file there are no topics, so the opening error is the only message.
TEST(HelpDecoder, ReportsMissingFile) {
  Scratch dir;
  auto r = run_helpinfo({"-hi", dir.path("none.hlp")});
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "HELPINFO: Error opening help source file, '" + dir.path("none.hlp") +
                       "' : No such file or directory\n");
}

}  // namespace
}  // namespace tumek
