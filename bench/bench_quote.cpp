// Speed of makequote: a 70 KB message, as reading leaves it (paragraphs
// fitted to the screen with soft line ends, old quotes flagged), quoted
// whole, as a ratio to the floor it cannot beat (one pass over its text).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/quote.h"
#include "msgtext/reflow.h"

using namespace tumek;

namespace {

constexpr size_t kMessageBytes = 70 * 1024;

// Process CPU time (user and system): on a shared machine the wall clock
// mostly measures the other processes.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

TextLine* append(TextLine*& head, TextLine* last, std::string text, uint32_t flags = 0) {
  TextLine* l = InsertLine(last);
  l->text = std::move(text);
  l->flags = flags;
  if (!head) head = l;
  return l;
}

// Old quotes, a blank line, then a paragraph of the author's own in lines
// of about 75 characters with soft ends, and again; or (`one_paragraph`)
// the whole text one paragraph, as gated mail without line ends comes.
TextLine* make_message(size_t* bytes, bool one_paragraph) {
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  size_t total = 0;
  const std::string words = "Some words of ordinary text that make up a line of a paragraph, ";
  while (one_paragraph && total < kMessageBytes) {
    last = append(head, last, words.substr(0, 60) + "and more ");
    total += last->text.size();
  }
  if (one_paragraph) last->text += '\n';
  while (total < kMessageBytes) {
    for (int q = 0; q < 3; ++q) {
      last = append(head, last, " AB> A quoted line from the message this one answers, as people do.\n", LINE_QUOTE);
      total += last->text.size();
    }
    last = append(head, last, "\n");
    for (int l = 0; l < 6; ++l) {
      last = append(head, last, words.substr(0, 60) + "and more ");
      total += last->text.size();
    }
    last = append(head, last, "end of the paragraph.\n");
    last = append(head, last, "\n");
    total += 24;
  }
  *bytes = total;
  return head;
}

TextLine* copy_list(const TextLine* from) {
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  for (; from; from = from->next) last = append(head, last, from->text, from->flags);
  return head;
}

// Reading every byte of every line once: the floor.
double one_pass_seconds(const TextLine* text) {
  const double t0 = cpu_seconds();
  unsigned sum = 0;
  for (const TextLine* l = text; l; l = l->next) {
    for (char c : l->text) sum += static_cast<unsigned char>(c);
  }
  benchmark::DoNotOptimize(sum);
  return cpu_seconds() - t0;
}

void BM_Quote70K(benchmark::State& state) {
  string_vars.quotestr = " &> ";
  switch_vars.quote_right = 80;
  size_t bytes = 0;
  TextLine* original = make_message(&bytes, state.range(0) != 0);
  double floor = 1e9;
  for (int i = 0; i < 20; ++i) floor = std::min(floor, one_pass_seconds(original));
  double total = 0;
  for (auto _ : state) {
    TextLine* text = copy_list(original);
    const double t0 = cpu_seconds();
    makequote(text, "Joe Q Public");
    total += cpu_seconds() - t0;
    clearbuffer(text);
  }
  clearbuffer(original);
  const double per = total / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["quote_ms"] = per * 1000;
  state.counters["one_pass_ms"] = floor * 1000;
  state.counters["ratio_to_one_pass"] = per / floor;
}
BENCHMARK(BM_Quote70K)->ArgName("one_paragraph")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
