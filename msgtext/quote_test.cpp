/*
 * Checks quoting from the small text helpers up to whole lists of lines. The helpers are run over
 * tables of input and expected result, while the list tests build a linked list, quote it in place
 * with makequote and read the same list back. Quoting takes its options from global settings, so
 * tests that depend on them use a fixture that fixes known values first and puts the old ones back
 * afterwards. Short lists are compared line by line; for long ones the width of the lines and the
 * order of the words are checked instead of exact break points.
 */
#include "msgtext/quote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

// The quoting settings, put back after each test.
class QuoteTest : public testing::Test {
 protected:
  // The globals are saved before they are overwritten, so a test may change the switches freely,
  // even in the middle of a table, without passing them on to the next test.
  void SetUp() override {
    saved_switches_ = switch_vars;
    saved_quote_ = string_vars.quotestr;
    string_vars.quotestr = " > ";
    switch_vars.quote_right = 80;
    switch_vars.HardQuote = switch_vars.QQuotes = switch_vars.SOTEOT = 0;
  }
  void TearDown() override {
    switch_vars = saved_switches_;
    string_vars.quotestr = saved_quote_;
  }

 private:
  SwitchVars saved_switches_;
  OptText saved_quote_;
};

// A list built from texts; a text beginning with '|' is a line read as a
// quote (the '|' is dropped).
struct Lines {
  TextLine* head = nullptr;
  // A text of just "|" gives an empty line flagged as a quote. The head is kept from the first
  // line on, and the tests go on using it after makequote, which changes the list in place.
  explicit Lines(const std::vector<std::string>& texts) {
    TextLine* last = nullptr;
    for (const std::string& t : texts) {
      last = InsertLine(last);
      if (!t.empty() && t[0] == '|') {
        last->text = t.substr(1);
        last->flags = LINE_QUOTE;
      } else {
        last->text = t;
      }
      if (!head) head = last;
    }
  }
  ~Lines() { clearbuffer(head); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (TextLine* l = head; l; l = l->next) {
      // Quoting joins and splits lines, and its later passes look at prev, so each back link is
      // checked too; a walk along next alone would not notice a broken one.
      if (l->next) {
        EXPECT_EQ(l->next->prev, l);
      }
      out.push_back(l->text);
    }
    return out;
  }
};

using Texts = std::vector<std::string>;

// Splitting at white space makes the result independent of where lines were broken.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A paragraph of `n` numbered words.
std::string numbered_words(int n) {
  // The words are all different, so a lost, doubled or swapped one shows up in a comparison. n
  // must be at least 1, since pop_back needs a character to remove. For n = 20 the length is 10*6
  // + 10*7 - 1 = 129.
  std::string s;
  for (int i = 0; i < n; ++i) s += "word" + std::to_string(i) + " ";
  s.pop_back();
  return s;
}

TEST(QuoteInitials, FirstLetterOfEachWordUpToTen) {
  EXPECT_EQ(quote_initials("Joe Q  Public"), "JQP");
  EXPECT_EQ(quote_initials("Solo"), "S");
  EXPECT_EQ(quote_initials(""), "");
  EXPECT_EQ(quote_initials("a b c d e f g h i j k"), "abcdefghij");
  EXPECT_EQ(quote_initials("\u041F\u0451\u0442\u0440 \u00C9mile"), "\u041F\u00C9") << "whole characters";
}

TEST(QuotePrefix, Placeholders) {
  struct Case { const char* quotestr; std::optional<std::string_view> author; const char* prefix; } cases[] = {
      {" > ", "Joe Q Public", " > "},
      {" &> ", "Joe Q Public", " JQP> "},
      {" ^*> ", "Joe Q Public", " JQ> "},
      {" ^*> ", "Solo", " S> "},          // no second initial: '*' removed
      {" &&> ", "Joe Public", " JP&> "},  // only the first '&'
      {" &^*> ", std::nullopt, " > "},    // no name, no initials
      {" &> ", "^weird *name", " ^*> "},  // initials are not placeholders
      {" ^*> ", "\u041F\u0451\u0442\u0440 \u00C9mile", " \u041F\u00C9> "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_prefix(c.quotestr, c.author), c.prefix) << c.quotestr;
  }
}

TEST(IsQuote, MarksWhatStandsBeforeTheFirstGreaterThan) {
  struct Case { const char* text; int quote; } cases[] = {
      {"AB> text", 1}, {" AB> text", 1}, {"2:250/100> text", 1}, {"> text", 1},
      {"x < y > z", 0}, {"", 0}, {"no mark here", 0}, {"a_b> text", 0},
      {"abcdefghijklmn> late", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(is_quote(c.text), c.quote) << c.text;
}

// In the last case the first prefix runs to the '>' at offset 6 and is 7 long, the other is 3
// long. Over 7 characters "AB> a >" is compared with the whole of "AB> c\n", which is shorter, so
// they differ.
TEST(IsSameQuote, ComparesTheLongerPrefixWithoutCase) {
  struct Case { const char* a; const char* b; int same; } cases[] = {
      {"|AB> one\n", "|ab> two\n", 1},
      {"|AB> one\n", "|AC> two\n", 0},
      {"|AB> one\n", "|AB>> two\n", 0},
      {"|AB> one\n", "AB> two\n", 0},  // the second lacks the quote flag
      {"|AB> a > b\n", "|AB> c\n", 0},   // the prefix runs to the last '>' in reach
  };
  for (const Case& c : cases) {
    Lines l({c.a, c.b});
    EXPECT_EQ(is_same_quote(l.head, l.head->next), c.same) << c.a << " / " << c.b;
  }
}

TEST(IsBlank, NoTextOrWhiteSpaceAfterThePrefix) {
  EXPECT_EQ(is_blank(nullptr), 1);
  struct Case { const char* text; int blank; } cases[] = {
      {"", 1}, {"\n", 1}, {"\ntext", 1}, {" \t\n", 1}, {"text\n", 0},
      {"|AB> \n", 1}, {"|AB> x\n", 0}, {"AB> \n", 0},  // unflagged: the prefix is text
  };
  for (const Case& c : cases) {
    Lines l({c.text});
    EXPECT_EQ(is_blank(l.head), c.blank) << c.text;
  }
}

// Each row runs with both switches off, then with SOTEOT alone, then with HardQuote alone. The
// origin line loses its leading blank even under SOTEOT, because only HardQuote keeps leading
// white space. A line of nothing but white space is left as it is, or its line feed would be
// stripped as well.
TEST_F(QuoteTest, ReplaceNoise) {
  struct Case { const char* in; const char* out; const char* soteot; const char* hard; } cases[] = {
      {"\x01MSGID: 2:250/100 1\n", "@MSGID: 2:250/100 1\n", "@MSGID: 2:250/100 1\n", "@MSGID: 2:250/100 1\n"},
      {"--- Tosser 1\n", "-+- Tosser 1\n", "--- Tosser 1\n", "-+- Tosser 1\n"},
      {"----\n", "----\n", "----\n", "----\n"},
      {" * Origin: Home (2:250/1)\n", "+ Origin: Home (2:250/1)\n", "* Origin: Home (2:250/1)\n",
       " + Origin: Home (2:250/1)\n"},
      {"SEEN-BY: 250/1 2\n", "SEEN+BY: 250/1 2\n", "SEEN-BY: 250/1 2\n", "SEEN+BY: 250/1 2\n"},
      {"  \t\n", "  \t\n", "  \t\n", "  \t\n"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_noise(c.in), c.out) << c.in;
    switch_vars.SOTEOT = 1;
    EXPECT_EQ(replace_noise(c.in), c.soteot) << c.in;
    switch_vars.SOTEOT = 0;
    switch_vars.HardQuote = 1;
    EXPECT_EQ(replace_noise(c.in), c.hard) << c.in;
    switch_vars.HardQuote = 0;
  }
}

// Rows fill the fields in order and leave the rest at their defaults, so the order of hard,
// qquotes and soteot matters: " > ", 0, 1 turns on qquotes.
struct QuoteCase {
  const char* what;
  Texts in;
  Texts out;
  const char* quotestr = " > ";
  int hard = 0, qquotes = 0, soteot = 0;
  const char* author = "Ann Bee";
};

TEST_F(QuoteTest, Lines) {
  const QuoteCase cases[] = {
      {"own line", {"Hello world\n"}, {" > Hello world\n"}},
      {"initials", {"Hello\n"}, {" AB> Hello\n"}, " &> "},
      {"old quote keeps its prefix", {"| AB> old\n", "new\n"}, {" AB> old\n", " > new\n"}},
      {"old quote deepened", {"| AB> old\n"}, {" AB>> old\n"}, " > ", 0, 1},
      {"old quote without line feed", {"|XY> old", "new\n"}, {" XY> old\n", " > new\n"}},
      {"blank and spaces", {"a\n", "\n", "   \n", "", "b\n"}, {" > a\n", "\n", "\n", "\n", " > b\n"}},
      {"noise", {"--- Tosser\n", "----\n", " * Origin: Home (2:250/1)\n", "SEEN-BY: 250/1\n"},
       {" > -+- Tosser\n", " > ----\n", " > + Origin: Home (2:250/1)\n", " > SEEN+BY: 250/1\n"}},
      {"noise kept", {"--- Tosser\n", " * Origin: Home (2:250/1)\n", "SEEN-BY: 250/1\n"},
       {" > --- Tosser\n", " > * Origin: Home (2:250/1)\n", " > SEEN-BY: 250/1\n"}, " > ", 0, 0, 1},
      {"control line", {"\x01MSGID: 2:250/100 12345678\n"}, {" > @MSGID: 2:250/100 12345678\n"}},
      {"leading blanks dropped", {"   indented\n"}, {" > indented\n"}},
      {"leading blanks kept", {"   indented\n"}, {" >    indented\n"}, " > ", 1},
      {"soft paragraph joined as stored", {"one two ", "thr", "ee\n"}, {" > one two three\n"}},
      {"arrow at a line start is text", {"see ", "a -> b\n"}, {" > see a -> b\n"}},
      {"no blank in front of a prefix without one", {"x\n"}, {"> x\n"}, "> "},
      {"no name", {"x\n"}, {" > x\n"}, " &> ", 0, 0, 0, nullptr},
  };
  for (const QuoteCase& c : cases) {
    // All four settings are set for every row, so no row inherits a switch from the one before.
    string_vars.quotestr = c.quotestr;
    switch_vars.HardQuote = c.hard;
    switch_vars.QQuotes = c.qquotes;
    switch_vars.SOTEOT = c.soteot;
    Lines l(c.in);
    // A null author must become nullopt here, as a string_view cannot be made from a null pointer.
    makequote(l.head, c.author ? std::optional<std::string_view>(c.author) : std::nullopt);
    EXPECT_EQ(l.texts(), c.out) << c.what;
    for (TextLine* t = l.head; t; t = t->next) {
      EXPECT_EQ(t->flags & (LINE_BLOCK | LINE_KLUDGE), 0u) << c.what;
      // A blank line stays a bare line feed and must not carry the quote flag; all others must.
      EXPECT_EQ((t->flags & LINE_QUOTE) != 0, t->text != "\n") << c.what << ": " << t->text;
    }
  }
}

TEST_F(QuoteTest, EmptyListAndClearedFlags) {
  EXPECT_EQ(makequote(nullptr, "x"), nullptr);
  Lines l({"a\n", "b\n"});
  l.head->flags = LINE_BLOCK | LINE_KLUDGE;
  EXPECT_EQ(makequote(l.head, "x"), l.head->next);
  EXPECT_EQ(l.head->flags, LINE_QUOTE);
}

// Every quoted line fits the margin and the words come out in order.
void expect_fitted(const Lines& l, const std::string& original, size_t margin) {
  // The line feed is not counted against the margin.
  std::string all;
  for (TextLine* t = l.head; t; t = t->next) {
    std::string text = t->text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_LE(text.size(), margin) << text;
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_NE(FindQuoteEnd(t->text), 0u) << t->text;
    // The added blank keeps the last word of one line from running into the first of the next.
    all += t->text.substr(FindQuoteEnd(t->text)) + " ";
  }
  EXPECT_EQ(words(all), words(original));
}

TEST_F(QuoteTest, LongParagraphIsRewrappedToTheMargin) {
  for (int hard : {0, 1}) {
    for (int right : {80, 40}) {
      switch_vars.HardQuote = hard;
      switch_vars.quote_right = right;
      const std::string para = numbered_words(30);  // about 200 characters
      // The cuts at 70 and 140 fall inside word11 and word21, so the words survive only if soft
      // pieces are joined without a blank between them.
      Lines soft({para.substr(0, 70), para.substr(70, 70), para.substr(140) + "\n"});
      makequote(soft.head, "Ann Bee");
      expect_fitted(soft, para, static_cast<size_t>(right));
      // Already a single line with a hard end, this is re-wrapped ahead of the prefix only under
      // HardQuote; otherwise it gets the prefix whole and is split afterwards.
      Lines one({para + "\n"});
      makequote(one.head, "Ann Bee");
      expect_fitted(one, para, static_cast<size_t>(right));
    }
  }
}

TEST_F(QuoteTest, OverlongOldQuoteFlowsIntoItsNextLine) {
  const std::string first = numbered_words(20);  // 129 characters
  Lines l({"| AB> " + first + "\n", "| AB> tail of it\n", "| CD> other\n"});
  makequote(l.head, "Ann Bee");
  const Texts out = l.texts();
  // The long line splits in two and its remainder shares a line with the tail, which leaves three
  // lines, not four.
  ASSERT_EQ(out.size(), 3u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(out[i].substr(0, 5), " AB> ") << out[i];
  EXPECT_EQ(out[1].substr(out[1].size() - 18), "word19 tail of it\n");
  EXPECT_EQ(out[2], " CD> other\n");  // another quote: not joined
  expect_fitted(l, first + " tail of it other", 80);
}

TEST_F(QuoteTest, OverlongWordLosesNothing) {
  const std::string kludge = "\x01" + std::string(400, 'K') + "\n";
  Lines l({kludge, "after\n"});
  makequote(l.head, "Ann Bee");
  const Texts out = l.texts();
  // Counted over all lines, so the check holds wherever the long word is divided.
  size_t ks = 0;
  for (const std::string& t : out) {
    ks += static_cast<size_t>(std::count(t.begin(), t.end(), 'K'));
    // 81 is the margin of 80 plus the line feed.
    EXPECT_LE(t.size(), 81u) << t;
  }
  EXPECT_EQ(ks, 400u);
  EXPECT_EQ(out.front().substr(0, 4), " > @");
  // Only the end is compared, since the remainder of the line before may flow into this one, both
  // having the same prefix.
  EXPECT_EQ(out.back().substr(out.back().size() - 6), "after\n");
}

}  // namespace
}  // namespace tumek
