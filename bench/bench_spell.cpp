// Spelling: checking a 2,000-line message with no unknown word, from the top
// to the end, as the editor's spelling command walks it (the splitter and
// the speller over every line), against Hunspell's own "hunspell -l" on the
// same text. hunspell -l also loads its dictionary; that load is timed on
// its own (an empty text) and taken off, so the ratio compares checking
// with checking.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "spell/dictionaries.h"
#include "spell/words.h"

namespace tumek {
namespace {

const char* const kWords[] = {
    "the", "message", "area", "reply", "quoted", "of", "and", "mail", "system", "node", "point", "echo",
    "network", "friend", "yesterday", "about", "which", "would", "could", "should", "program", "reader",
    "editor", "letter", "answer", "question", "because", "nothing", "something", "everything", "morning",
    "evening", "weather", "computer", "keyboard", "screen", "window", "number", "address", "thanks",
    "please", "write", "wrote", "written", "really", "simple", "difficult", "important", "different",
    "between", "through", "without", "before", "after", "always", "never", "sometimes", "people",
    "country", "city", "house", "water", "little", "great", "small", "large", "old", "new", "good",
    "better", "best", "first", "last", "long", "short", "right", "wrong", "left", "know", "think",
    "believe", "understand", "remember", "forget", "begin", "beginning", "end", "finish", "start",
    "keep", "leave", "bring", "take", "give", "send", "receive", "read", "speak", "talk", "tell",
    "it's", "don't", "I", "you", "we", "they", "she", "he", "is", "are", "was", "were", "be", "been",
    "have", "has", "had", "do", "does", "did", "not", "no", "yes", "a", "an", "in", "on", "at", "to",
    "from", "with", "for", "by", "as", "or", "but", "if", "then", "so", "very", "much", "many", "more",
};

// 2,000 lines of about 65 characters, a word list walked in a stride so
// that lines differ; every fifth line ends a paragraph.
std::vector<std::string> make_text() {
  constexpr size_t kCount = std::size(kWords);
  std::vector<std::string> lines;
  size_t w = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    while (line.size() < 65) {
      w += 7;
      line += std::string(kWords[w % kCount]) + (w % 11 == 0 ? ", " : " ");
    }
    line.back() = i % 5 == 4 ? '\n' : ' ';
    lines.push_back(line);
  }
  return lines;
}

size_t unknown_words(Speller& speller, const std::vector<std::string>& lines) {
  size_t unknown = 0;
  for (const std::string& line : lines)
    for (const WordSpan& w : SpellWords(line))
      if (!speller.Known(std::string_view(line).substr(w.begin, w.end - w.begin))) ++unknown;
  return unknown;
}

double hunspell_seconds(const std::string& file) {
  const std::string command = "hunspell -d en_US -l < '" + file + "' > /dev/null";
  return bench_support::best_seconds([&] { (void)std::system(command.c_str()); });
}

void BM_CheckMessage(benchmark::State& state) {
  const auto base = FindDictionary("en_US");
  if (!base) {
    state.SkipWithError("hunspell-en-us is not installed");
    return;
  }
  auto speller = OpenHunspell(*base);
  const std::vector<std::string> lines = make_text();
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  const auto text_file = bench_support::bench_dir() / "text.txt";
  const auto empty_file = bench_support::bench_dir() / "empty.txt";
  bench_support::write_file(text_file, all);
  bench_support::write_file(empty_file, "");

  size_t unknown = 0;
  double ours = 0;
  for (auto _ : state) ours += bench_support::best_seconds([&] { unknown = unknown_words(*speller, lines); }, 1);
  ours /= double(state.iterations());
  const double theirs = hunspell_seconds(text_file.string());
  const double load = hunspell_seconds(empty_file.string());
  state.counters["unknown"] = double(unknown);
  state.counters["check_ms"] = ours * 1000;
  state.counters["hunspell_l_ms"] = theirs * 1000;
  state.counters["hunspell_load_ms"] = load * 1000;
  state.counters["ratio_to_hunspell_l"] = ours / std::max(theirs - load, 1e-6);
}
BENCHMARK(BM_CheckMessage)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tumek

BENCHMARK_MAIN();
