/*
 * Runs SpellWords on literal lines and compares what it picks with the expected words. The first
 * test turns the returned spans back into text and walks a table of lines, so a new case needs
 * just a row. The second looks at the raw offsets, which the table can't do: a word that occurs
 * twice in a line would look the same from either place.
 */
#include "spell/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tumek {
namespace {

// A span holds an end position while substr wants a length, hence end - begin. A skipped line
// gives an empty vector.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> out;
  for (const WordSpan& w : SpellWords(line)) out.emplace_back(line.substr(w.begin, w.end - w.begin));
  return out;
}

using Words = std::vector<std::string>;

TEST(SpellWords, WhatIsCheckedInALine) {
  const struct {
    const char* line;
    Words want;
  } cases[] = {
      {"Hello, world!\n", {"Hello", "world"}},
      {"don't stop 'quoted' rock'n'roll\n", {"don't", "stop", "quoted", "rock'n'roll"}},
      {"it\u2019s fine\n", {"it\u2019s", "fine"}},
      {"trailing' 'leading\n", {"trailing", "leading"}},
      {"well-known e-mail\n", {"well", "known", "e", "mail"}},
      // Cyrillic, and a letter with a combining mark kept whole.
      {"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n", {"\u041f\u0440\u0438\u0432\u0435\u0442", "\u043c\u0438\u0440"}},
      {"cafe\u0301 na\u0308ive\n", {"cafe\u0301", "na\u0308ive"}},
      {"\u0301alone\n", {"alone"}},
      {"na\u00efve \u00fcber \u00d7 x\n", {"na\u00efve", "\u00fcber", "x"}},
      // Links, addresses and words with digits are left whole.
      {"see http://example.org/spelt-wrong or www.exmaple.com now\n", {"see", "or", "now"}},
      {"write to someone@exmaple.org (or <mailto:x@y>)\n", {"write", "to", "or"}},
      {"node 2:5020/1.3 mp3 a4 done\n", {"node", "done"}},
      {"", {}},
      {"   \n", {}},
      // Lines that are not the writer's own prose.
      {" AB> qoted text\n", {}},
      {"> qoted\n", {}},
      {"\x01MSGID: 2:5020/1 abcdef\n", {}},
      {"--- Tumek/UNX 4.00\n", {}},
      {" * Origin: Somwhere (2:5020/1)\n", {}},
      {"SEEN-BY: 5020/1\n", {}},
      // Not a quote: the '>' comes after a '<'.
      {"a <b> c\n", {"a", "b", "c"}},
  };
  // The line is streamed into the failure message, since the cases share this one statement.
  for (const auto& c : cases) EXPECT_EQ(words_of(c.line), c.want) << c.line;
}

// Each of the two Cyrillic letters takes two bytes, so the first word is [0, 4), the blank is byte
// 4 and "yes" is [5, 8). Counting characters would give [0, 2) and [3, 6).
TEST(SpellWords, OffsetsAreBytesOfTheLine) {
  const std::string line = "\u0414\u0430 yes";
  const auto spans = SpellWords(line);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0], (WordSpan{0, 4}));
  EXPECT_EQ(spans[1], (WordSpan{5, 8}));
}

}  // namespace
}  // namespace tumek
