// Opening a message that is one long paragraph (no line end in its text)
// with readmsg, against the same text with a line end every line: the
// reader joins and cuts the paragraph to the screen, which must cost time
// and memory in proportion to the text. Counters:
//   ratio_to_lines    CPU time of the paragraph / CPU time of the same text
//                     with line ends (goal: at most 3)
//   peak_per_byte     most heap bytes held at once while reading, per byte
//                     of text (goal: under 10)
// Hudson messages of 2,000 blocks and of the format's limit, 65,535 blocks,
// and a Fido message of the size of the 2,000 blocks.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgbase/quick.h"
#include "msgtext/readmail.h"

namespace fs = std::filesystem;
using namespace tumek;

// Heap bytes in use and the most in use since the last reset.
namespace {
std::atomic<size_t> heap_now{0}, heap_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  size_t now = heap_now += malloc_usable_size(p);
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
// Not inlined: the compiler would take the free() below for a mismatch with
// the operator new of the caller's allocation.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p) heap_now -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr size_t kBlockText = 255;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Words of varied length, one paragraph of about `size` bytes; with
// `line_ends`, a carriage return takes the place of a blank about every
// 70 characters.
std::string paragraph(size_t size, bool line_ends) {
  static const char* const words[] = {"the", "message", "reader", "fits", "one", "long", "paragraph",
                                      "to", "a", "screen", "of", "eighty", "columns", "without", "copying"};
  std::string t;
  t.reserve(size + 16);
  size_t line = 0;
  for (size_t i = 0; t.size() < size; ++i) {
    std::string w = words[(i * 7 + i / 3) % std::size(words)];
    t += w;
    line += w.size() + 1;
    if (line_ends && line > 70) {
      t += '\r';
      line = 0;
    } else {
      t += ' ';
    }
  }
  t.resize(size);
  return t;
}

std::vector<fs::path> made_dirs;  // removed at the end

fs::path temp_dir(const std::string& what) {
  fs::path d = fs::temp_directory_path() / ("tumek-bench-" + what + "-" + std::to_string(getpid()));
  fs::create_directories(d);
  made_dirs.push_back(d);
  return d;
}

void make_current(MsgArea area) {
  arealist.clear();
  area.addr.zone = 2;
  area.addr.net = 250;
  area.addr.node = 100;
  arealist.push_back(area);
  switch_vars.current_area = 0;
  switch_vars.area_count = 1;
  string_vars.username = "Nobody Here";
  string_vars.lastread_file = "lastread";
  maxx = 80;
}

// A Hudson base with the paragraph as message 1 and the same text with
// line ends as message 2, both of `blocks` blocks, written through the base.
void hudson_base(size_t blocks) {
  const fs::path dir = temp_dir("paragraph-" + std::to_string(blocks));
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs"}) {
    std::ofstream(dir / name, std::ios::binary);
  }
  string_vars.quickbbs_path = dir.string();
  MsgArea area;
  area.base_kind = BASE_HUDSON;
  area.board = 1;
  area.area_flags = AREA_LOCAL;
  make_current(area);
  CurArea().msg_count = QuickMsgAreaOpen(CurArea());
  for (bool line_ends : {false, true}) {
    MessageRecord m;
    clearmsg(m);
    m.flags = MSG_NEW;
    m.from_name = "Bench";
    m.to_name = "All";
    m.subject = line_ends ? "Lines" : "Paragraph";
    const std::string text = paragraph(blocks * kBlockText, line_ends);
    QuickMsgWriteHeader(m, WR_WITH_TEXT);
    for (size_t at = 0; at < text.size(); at += 4096) QuickMsgWriteText(std::string_view(text).substr(at, 4096));
    QuickMsgWriteText(std::nullopt);
    QuickMsgClose();
  }
}

// A Fido area with the two messages as 1.msg and 2.msg.
const fs::path& fido_area(size_t size) {
  static const fs::path dir = [size] {
    fs::path d = temp_dir("paragraph-fido");
    for (int n : {1, 2}) {
      std::string h(190, '\0');
      h.replace(0, 5, "Bench");
      h.replace(144, 19, "01 Jan 24  00:00:00");
      std::ofstream(d / (std::to_string(n) + ".msg"), std::ios::binary) << h << paragraph(size, n == 2) << '\0';
    }
    return d;
  }();
  return dir;
}

struct Reading {
  double seconds = 0;
  size_t peak = 0;
};

// Opens message n with readmsg; CPU time and the heap peak above what was
// in use before.
Reading read_once(uint32_t n) {
  const size_t before = heap_now.load();
  heap_peak = before;
  const double t0 = cpu_seconds();
  MessagePtr msg = readmsg(n);
  const double t = cpu_seconds() - t0;
  size_t lines = 0;
  for (TextLine* l = msg ? msg->text : nullptr; l; l = l->next) ++lines;
  benchmark::DoNotOptimize(lines);
  return {t, heap_peak.load() - before};
}

void report(benchmark::State& state, double paragraph_s, double lines_s, size_t peak, size_t text_bytes) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["paragraph_ms"] = paragraph_s / runs * 1000;
  state.counters["lines_ms"] = lines_s / runs * 1000;
  state.counters["ratio_to_lines"] = paragraph_s / lines_s;
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(text_bytes);
}

void BM_HudsonParagraph(benchmark::State& state) {
  const size_t blocks = static_cast<size_t>(state.range(0));
  hudson_base(blocks);
  MsgArea area;
  area.base_kind = BASE_HUDSON;
  area.board = 1;
  area.area_flags = AREA_LOCAL;
  make_current(area);
  CurArea().msg_count = QuickMsgAreaOpen(CurArea());
  set_rcvd = 0;
  double para = 0, lines = 0;
  size_t peak = 0;
  for (auto _ : state) {
    Reading p = read_once(1), l = read_once(2);
    para += p.seconds;
    lines += l.seconds;
    peak = std::max(peak, p.peak);
  }
  report(state, para, lines, peak, blocks * kBlockText);
}
BENCHMARK(BM_HudsonParagraph)->Arg(2000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudsonParagraph)->Arg(65534)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_FidoParagraph(benchmark::State& state) {
  const size_t size = 2000 * kBlockText;
  MsgArea area;
  area.base_kind = BASE_FIDO;
  area.path = fido_area(size).string();
  area.area_flags = AREA_LOCAL;
  make_current(area);
  CurArea().msg_count = CurBase().AreaOpen(CurArea());
  set_rcvd = 0;
  double para = 0, lines = 0;
  size_t peak = 0;
  for (auto _ : state) {
    Reading p = read_once(1), l = read_once(2);
    para += p.seconds;
    lines += l.seconds;
    peak = std::max(peak, p.peak);
  }
  report(state, para, lines, peak, size);
}
BENCHMARK(BM_FidoParagraph)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QuickCloseFiles();
  std::error_code ec;
  for (const fs::path& d : made_dirs) fs::remove_all(d, ec);
  return 0;
}
