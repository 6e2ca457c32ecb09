#include "msgtext/reflow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "msgtext/quotetest.h"

namespace tumek {
namespace {

// A list built from texts; line i gets flags[i] when given.
struct Lines {
  TextLine* head = nullptr;
  explicit Lines(const std::vector<std::string>& texts, std::vector<uint32_t> flags = {}) {
    TextLine* last = nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
      last = InsertLine(last);
      last->text = texts[i];
      if (i < flags.size()) last->flags = flags[i];
      if (!head) head = last;
    }
  }
  ~Lines() {
    while (head) delete std::exchange(head, head->next);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (TextLine* l = head; l; l = l->next) {
      if (l->next) {
        EXPECT_EQ(l->next->prev, l);
      }
      out.push_back(l->text);
    }
    return out;
  }
};

std::string word_line(size_t len, size_t blank_at) {
  std::string s(len, 'x');
  if (blank_at < len) s[blank_at] = ' ';
  return s;
}

TEST(FindQuoteEnd, Prefixes) {
  struct Case { const char* text; size_t end; } cases[] = {
      {"", 0},
      {"plain text", 0},
      {">text", 0},              // '>' in the first column is no prefix
      {" AB> text", 5},          // the blank after '>' belongs to the prefix
      {" AB>text", 4},
      {" AB>", 3},               // '>' last: its own offset
      {" AB> ", 4},              // no character after the blank
      {"x < y > z", 0},          // '<' before the '>'
      {"<tag> text", 0},
      {"abcdefghijklmnopq> late", 0},  // beyond the scan limit
      {"abcdefghijklm> t", 15},        // '>' at offset 13, limit is 14
  };
  for (const auto& c : cases) EXPECT_EQ(FindQuoteEnd(c.text), c.end) << c.text;
}

TEST(Isquote, EditorRule) {
  EXPECT_EQ(isquote(""), 0);
  EXPECT_EQ(isquote(">text"), 1);
  EXPECT_EQ(isquote(" AB> text"), 1);
  EXPECT_EQ(isquote("x < y > z"), 0);
  EXPECT_EQ(isquote("abcdefghijklm> t"), 1);
  EXPECT_EQ(isquote("abcdefghijklmn> t"), 0);
}

TEST(IsQuote, ReaderRule) {
  struct Case { const char* text; int quote; } cases[] = {
      {"", 0},
      {"plain", 0},
      {" > text", 1},
      {"AB> text", 1},
      {"2:250/100> text", 1},         // a node address in front
      {"2:250/100.7> t", 1},
      {"Joe-Bob:1@x> t", 1},
      {"a_b> t", 0},
      {"JB:1@x-9 > t", 1},
      {"a < b > c", 0},
      {"abcdefghijklm> late", 0},     // '>' at offset 13
      {"abcdefghijkl> in", 1},        // '>' at offset 12
      {"(c)> x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(is_quote(c.text), c.quote) << c.text;
}

TEST(GetWrapPoint, Margins) {
  EXPECT_EQ(GetWrapPoint("", 80), std::nullopt);
  EXPECT_EQ(GetWrapPoint("short\n", 80), std::nullopt);        // margin char is '\n'
  EXPECT_EQ(GetWrapPoint(word_line(100, 39), 80), 40u);      // blank at 39 is used
  EXPECT_EQ(GetWrapPoint(word_line(100, 38), 80), 79u);      // word too long: cut at margin
  EXPECT_EQ(GetWrapPoint(word_line(100, 79), 80), 80u);      // blank at the margin
  EXPECT_EQ(GetWrapPoint(std::string(79, 'x') + "   \n", 80), std::nullopt);  // trailing blanks
  EXPECT_EQ(GetWrapPoint(std::string(79, 'x') + "   y", 80), 82u);
}

TEST(Wrap, SplitsAtMarginOnly) {
  Lines exact({word_line(80, 50)});
  EXPECT_EQ(wrap(exact.head, 80), 1);
  EXPECT_EQ(exact.texts(), (std::vector<std::string>{std::string(50, 'x') + " ", std::string(29, 'x')}));

  Lines under({word_line(79, 50)});
  EXPECT_EQ(wrap(under.head, 80), 0);
  EXPECT_EQ(under.texts().size(), 1u);
}

TEST(Wrap, LongHardLineBecomesSoftRunEndingHard) {
  std::string para;
  for (int i = 0; i < 30; ++i) para += "word" + std::to_string(i) + " ";
  para += "end\n";
  Lines l({para, "next paragraph\n"});
  EXPECT_EQ(wrap(l.head, 40), 1);
  auto t = l.texts();
  std::string joined;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    EXPECT_LT(t[i].size(), 40u) << t[i];
    EXPECT_EQ(t[i].back() == '\n', i + 2 == t.size()) << i;  // only the last of the run is hard
    joined += t[i];
  }
  EXPECT_EQ(joined, para);
  EXPECT_EQ(t.back(), "next paragraph\n");
}

TEST(Wrap, QuotedLineKeepsPrefixOnNewLines) {
  Lines l({" AB> " + std::string(30, 'a') + " " + std::string(30, 'b') + "\n"}, {LINE_QUOTE});
  EXPECT_EQ(wrap(l.head, 40), 1);
  EXPECT_EQ(l.texts(), (std::vector<std::string>{" AB> " + std::string(30, 'a') + " ",
                                                 " AB> " + std::string(30, 'b') + "\n"}));
  EXPECT_TRUE(l.head->next->flags & LINE_QUOTE);
}

TEST(Wrap, TailGoesBehindNextLinesPrefix) {
  Lines l({" > aaaa bbbb cccc", " > dddd\n"}, {LINE_QUOTE, LINE_QUOTE});
  EXPECT_EQ(wrap(l.head, 16), 1);
  EXPECT_EQ(l.texts(), (std::vector<std::string>{" > aaaa bbbb ", " > cccc dddd\n"}));
}

TEST(Wrap, JoinPullsWholeWordsUp) {
  // The whole next line fits: it is pulled up and freed.
  Lines whole({"one two", "three\n"});
  EXPECT_EQ(wrap(whole.head, 40), 1);
  EXPECT_EQ(whole.texts(), (std::vector<std::string>{"one two three\n"}));

  // Only part fits: whole words move, the rest stays behind its prefix.
  Lines part({" > one", " > two three four\n"});
  EXPECT_EQ(wrap(part.head, 16), 1);
  EXPECT_EQ(part.texts(), (std::vector<std::string>{" > one two ", " > three four\n"}));

  // No join across a hard line end, nor when the next word does not fit.
  Lines hard({"one\n", "two\n"});
  EXPECT_EQ(wrap(hard.head, 40), 0);
  Lines nofit({"one two", "threefourfive\n"});
  EXPECT_EQ(wrap(nofit.head, 12), 0);
}

TEST(Wrap, WordLongerThanMarginIsCutAndMarked) {
  const std::string url = "https://example.com/" + std::string(70, 'a');  // 90 characters
  const std::string line = "see " + url + " now\n";
  Lines l({line});
  EXPECT_EQ(wrap(l.head, 80), 1);
  ASSERT_EQ(l.texts(), (std::vector<std::string>{line.substr(0, 79), line.substr(79)}));
  EXPECT_TRUE(l.head->flags & LINE_WORD_SPLIT);
  EXPECT_FALSE(l.head->next->flags & LINE_WORD_SPLIT);

  Lines words({std::string(45, 'w') + " " + std::string(50, 'x') + "\n"});
  EXPECT_EQ(wrap(words.head, 80), 1);
  EXPECT_EQ(words.texts()[0], std::string(45, 'w') + " ");
  EXPECT_FALSE(words.head->flags & LINE_WORD_SPLIT);  // cut after a blank

  // Joined again without a blank when there is room; the mark goes with
  // the end of the line.
  Lines cut({"abc", "def ghi", "jkl\n"}, {LINE_WORD_SPLIT, LINE_WORD_SPLIT});
  EXPECT_EQ(wrap(cut.head, 40), 1);
  EXPECT_EQ(cut.texts(), (std::vector<std::string>{"abcdef ghi", "jkl\n"}));
  EXPECT_TRUE(cut.head->flags & LINE_WORD_SPLIT);
  EXPECT_EQ(wrap(cut.head, 40), 1);
  EXPECT_EQ(cut.texts(), (std::vector<std::string>{"abcdef ghijkl\n"}));
  EXPECT_FALSE(cut.head->flags & LINE_WORD_SPLIT);

  // A tail pushed down into the next half of its word joins it directly.
  Lines push({"abcdefgh", "ijk\n"}, {LINE_WORD_SPLIT});
  EXPECT_EQ(wrap(push.head, 6), 1);
  EXPECT_EQ(push.texts(), (std::vector<std::string>{"abcde", "fghij", "k\n"}));
}

// The pieces of a line that ends its paragraph, cut one at a time as the
// reflow rule says: each cut from the quote prefix and the rest.
std::vector<std::string> cut_piece_by_piece(std::string text, int margin, bool quoted) {
  std::vector<std::string> out;
  while (text.size() >= static_cast<size_t>(margin)) {
    std::optional<size_t> w = GetWrapPoint(text, margin);
    if (!w || *w == 0 || *w >= text.size()) break;
    size_t pre = FindQuoteEnd(text);
    out.push_back(text.substr(0, *w));
    text = (quoted && pre < *w ? text.substr(0, pre) : std::string()) + text.substr(*w);
  }
  out.push_back(text);
  return out;
}

TEST(Wrap, LongLineIsCutInOnePassIntoTheSamePieces) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += (i % 7 == 0 ? std::string(95, 'w') : "word" + std::to_string(i)) + (i % 5 ? " " : "     ");
  }
  text += "\n";
  for (const std::string& prefix : {std::string(), std::string(" AB> "), std::string("ABCDEFGHIJKLM> ")}) {
    for (int margin : {1, 2, 3, 7, 16, 40, 80}) {
      Lines l({prefix + text}, {prefix.empty() ? 0u : LINE_QUOTE});
      wrap(l.head, margin);
      EXPECT_EQ(l.texts(), cut_piece_by_piece(prefix + text, margin, !prefix.empty())) << prefix << margin;
    }
  }
}

TEST(Wrap, TinyMarginsTerminate) {
  for (int margin : {1, 2, 3, 5}) {
    Lines l({"ABCDEFGHIJKLM> " + std::string(40, 'q') + " r s\n"}, {LINE_QUOTE});
    wrap(l.head, margin);
    for (const auto& t : l.texts()) EXPECT_FALSE(t.empty());
  }
}

}  // namespace
}  // namespace tumek
