/*
 * Compiles small help sources into a scratch directory, opens the result in the viewer and checks
 * the text and colours that reach the test screen. The fixture supplies a main window for the
 * pop-up to cover, and a test has to load a source before it can open a topic. Most viewer tests
 * pass keys straight to a HelpWindow, while one queues typed keys and runs DoHelp as a whole. The
 * last test needs no screen: it measures the program's own help source line by line.
 */
#include "help/help.h"

#include <gtest/gtest.h>

#include <fstream>

#include "help/help_test_support.h"
#include "screen/keydecode.h"
#include "screen/test_screen.h"

namespace tumek {
namespace {

using help_test::Scratch;

class HelpViewer : public testing::ScreenTest {
 protected:
  void SetUp() override {
    // The base class goes first here and last in TearDown, so the windows and the help file are
    // used only while the test screen is set up.
    ScreenTest::SetUp();
    main_win = WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 0x07);
    Paint();
  }
  void TearDown() override {
    // The viewer's state is global; without this a topic loaded by one test could still be opened
    // in the next, which may expect no help file.
    HelpClose();
    ScreenTest::TearDown();
  }
  // Compiles `source` and opens it as the help file.
  void Load(const std::string& source) {
    std::string src = dir.write("h.src", source), hlp = dir.path("h.hlp");
    FILE* null = fopen("/dev/null", "w");
    char a0[] = "-hc";
    char* argv[] = {a0, src.data(), hlp.data()};
    helpcmp(3, argv, null, null);
    fclose(null);
    // A failed ASSERT leaves only this function, so the calling test runs on and fails again when
    // it opens a topic.
    ASSERT_TRUE(HelpInit(hlp));
  }
  static std::string Screen() {
    std::string s;
    // The line feed between rows keeps a search from matching text that runs from the end of one
    // row into the next.
    for (int r = 0; r < 24; ++r) s += Row(r) + "\n";
    return s;
  }
  static bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  // Screen column of `text` on row r, or -1.
  static int Column(int r, const std::string& text) {
    size_t at = Row(r).find(text);
    return at == std::string::npos ? -1 : int(at);
  }
  Scratch dir;
  WindowRec* main_win = nullptr;
};

std::string Lines(const std::string& stem, int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += stem + std::to_string(i) + "\n";
  return s;
}

// The third page has 20 rows, more than the 14 a page shows, so rows 15 to 20 are there to prove
// the cut.
const std::string kThreePages =
    "*Begin reader\n*High Reader keys\n\nfirst page\n"
    "*Page\nsecond page\n"
    "*Page\n" + Lines("third page row ", 20) + "*End\n";

TEST_F(HelpViewer, TurnsPagesWithinTheTopic) {
  Load(kThreePages);
  HelpWindow w;
  ASSERT_TRUE(w.open(kHelpReader));
  EXPECT_TRUE(Shows(" Help "));
  EXPECT_TRUE(Shows("Reader keys") && Shows("first page"));
  EXPECT_FALSE(Shows("*High"));

  // PgUp on the first page, a key without a meaning and PgDn on the last page must each leave the
  // page number as it was.
  struct Step {
    int key;
    size_t page;
    const char* shown;
  } steps[] = {
      {kKeyPgUp, 0, "first page"},          {kKeyPgDn, 1, "second page"},
      {'x', 1, "second page"},              {kKeyPgDn, 2, "third page row 14"},
      {kKeyPgDn, 2, "third page row 1"},    {kKeyPgUp, 1, "second page"},
  };
  for (const auto& s : steps) {
    w.key(s.key);
    EXPECT_EQ(w.page(), s.page) << s.shown;
    EXPECT_TRUE(Shows(s.shown)) << s.shown;
  }
  EXPECT_FALSE(Shows("first page")) << "a page is cleared before the next is drawn";
  w.key(kKeyPgDn);
  EXPECT_TRUE(Shows("third page row 14"));
  EXPECT_FALSE(Shows("third page row 15")) << "a page shows 14 rows";
  w.close();
}

TEST_F(HelpViewer, HighlightedRowAndEmptyRow) {
  Load(kThreePages);
  HelpWindow w;
  ASSERT_TRUE(w.open(kHelpReader));
  int high_row = -1;
  // The row is searched for because WPopUp, not the test, places the window; high_row stays -1 if
  // the title is nowhere.
  for (int r = 0; r < 24 && high_row < 0; ++r)
    if (Column(r, "Reader keys") >= 0) high_row = r;
  ASSERT_GE(high_row, 0);
  int col = Column(high_row, "Reader keys");
  EXPECT_EQ(Attr(high_row, col), cm[HelpTitle]);
  // The blank after the marker is kept, so the title starts one further in.
  EXPECT_EQ(Column(high_row + 2, "first page"), col - 1) << "the empty line keeps its row";
  EXPECT_EQ(Attr(high_row + 2, col - 1), cm[HelpNorm]);
  w.close();
}

TEST_F(HelpViewer, EscapeClosesAndRestoresTheScreen) {
  Load(kThreePages);
  const std::string before = Screen();
  // Keys are queued before the call, because DoHelp returns only after it has read Escape.
  Type("\x1b[6~\x1b[6~");  // PgDn twice
  Type("\x1b");
  DoHelp(kHelpReader);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Wtop(), main_win);
}

TEST_F(HelpViewer, ShowsNothingForTopicsItCannotShow) {
  const std::string before = Screen();
  HelpWindow none;
  EXPECT_FALSE(none.open(kHelpReader)) << "no help file";

  // Topic 0 is complete, topic 1 runs into the end of the file without its "*End", and -1, 2 and 7
  // lie outside the two topics written here.
  Load("*Begin 0\nfine\n*End\n*Begin 1 without an end\ntext\n");
  for (int topic : {-1, 1, 2, 7}) {
    HelpWindow w;
    EXPECT_FALSE(w.open(topic)) << topic;
    EXPECT_EQ(Screen(), before) << topic;
  }
  // HelpInit closes the old file before it tries the new one, so after this failure even topic 0,
  // complete in the file loaded above, cannot be opened.
  EXPECT_FALSE(HelpInit(dir.path("missing.hlp")));
  HelpWindow closed;
  EXPECT_FALSE(closed.open(0));
}

// The program's own help: topics 0 to 3 exist and every page fits the
// viewer (14 rows of 55 columns), so nothing is cut off on the screen.
TEST(ProgramHelp, EveryPageFitsTheViewer) {
  std::ifstream in(std::string(TUMEK_SOURCE_DIR) + "/examples/tumek.hlp.src");
  ASSERT_TRUE(in);
  int topics = 0, rows = 0;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("*Begin")) {
      ++topics, rows = 0, inside = true;
    } else if (line.starts_with("*End")) {
      inside = false;
    } else if (line.starts_with("*Page")) {
      rows = 0;
    } else if (inside) {
      // Only the five characters of "*High" are taken off, as the viewer does, so the blank after
      // them counts: "*High Keys" is measured as " Keys", 5 columns.
      std::string shown = line.starts_with("*High") ? line.substr(5) : line;
      EXPECT_LE(shown.size(), 55u) << line;
      // Empty lines count as well, since each takes a row on the screen.
      EXPECT_LE(++rows, 14) << "page too long at: " << line;
    }
  }
  EXPECT_FALSE(inside) << "last topic has no *End";
  EXPECT_EQ(topics, kHelpPicker + 1);
}

}  // namespace
}  // namespace tumek
