// Speed of the reader: start-up to the area picker with 2,000 areas from a
// squish.cfg, the picker's area scan over 500 areas of 200 messages, and the
// bytes sent to the terminal per page of a 5,000-line message, in text a
// CP437 message holds and in UTF-8 text with wide and combining characters. Each figure
// is also given as a ratio to the floor it cannot beat (reading the area
// file once; listing the same directories).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "config/area.h"
#include "config/cfgout.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "reader/commands.h"
#include "reader/display.h"
#include "reader/picker.h"
#include "reader/reader_loop.h"
#include "reader/scan.h"
#include "screen/screen.h"
#include "screen/term_io.h"

namespace fs = std::filesystem;
using namespace tumek;
using namespace bench_support;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- start-up to the picker ----

const fs::path& squish_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "startup";
    fs::create_directories(d);
    std::string squish;
    for (int i = 0; i < 2000; ++i) {
      squish += "EchoArea AREA" + std::to_string(i) + " " + (d / ("a" + std::to_string(i))).string() +
                "\n";
    }
    write_file(d / "squish.cfg", squish);
    write_file(d / "tumek.cfg", "Name \"Bench User\"\nAddress 2:250/100\nAreaFile Squish " +
                                    (d / "squish.cfg").string() + "\n");
    return d;
  }();
  return dir;
}

double picker_seconds = 0;  // the picker's share of the last start-up

void startup_to_picker() {
  reset_configuration();
  InitVars();
  parseconfig_file((squish_setup() / "tumek.cfg").string());
  FakeScreen screen("\x1bx");  // Alt-X leaves the picker at once
  const auto t0 = std::chrono::steady_clock::now();
  const int r = mainArea();
  picker_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(r);
}

void BM_StartupToPicker2000Areas(benchmark::State& state) {
  set_config_output(nullptr);
  const fs::path file = squish_setup() / "squish.cfg";
  const double floor = best_seconds([&] { benchmark::DoNotOptimize(slurp(file)); });
  startup_to_picker();
  if (arealist.size() != 2000) state.SkipWithError("areas not read from squish.cfg");
  double total = 0, picker = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    startup_to_picker();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    picker += picker_seconds;
  }
  state.counters["picker_ms"] = picker / static_cast<double>(state.iterations()) * 1e3;
  state.counters["areas"] = static_cast<double>(arealist.size());
  state.counters["ratio_to_reading_file"] = total / static_cast<double>(state.iterations()) / floor;
}
BENCHMARK(BM_StartupToPicker2000Areas)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- area scan ----

constexpr int kScanAreas = 500;
constexpr int kScanMessages = 200;

const fs::path& scan_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "scan";
    std::string msg(190, '\0');
    msg.replace(0, 6, "Sender");
    msg += "Text.\r";
    msg += '\0';
    for (int a = 0; a < kScanAreas; ++a) {
      const fs::path area = d / ("area" + std::to_string(a));
      fs::create_directories(area);
      for (int m = 1; m <= kScanMessages; ++m) write_file(area / (std::to_string(m) + ".msg"), msg);
    }
    return d;
  }();
  return dir;
}

void setup_scan_areas() {
  reset_configuration();
  InitVars();
  arealist.clear();
  for (int a = 0; a < kScanAreas; ++a) {
    MsgArea area;
    area.description = "Area " + std::to_string(a);
    area.tag = "AREA" + std::to_string(a);
    area.path = (scan_setup() / ("area" + std::to_string(a))).string();
    area.area_flags = AREA_ECHOMAIL;
    arealist.push_back(area);
  }
  switch_vars.area_count = kScanAreas;
  switch_vars.current_area = 0;
}

void list_directories() {
  size_t entries = 0;
  for (int a = 0; a < kScanAreas; ++a) {
    DIR* d = opendir((scan_setup() / ("area" + std::to_string(a))).c_str());
    if (d == nullptr) continue;
    while (readdir(d) != nullptr) ++entries;
    closedir(d);
  }
  benchmark::DoNotOptimize(entries);
}

void BM_AreaScan500x200(benchmark::State& state) {
  setup_scan_areas();
  const double floor = best_seconds(list_directories);
  FakeScreen screen("");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    al_scan_areas();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  if (arealist.back().msg_count != kScanMessages) state.SkipWithError("scan did not count the messages");
  state.counters["ratio_to_listing"] = total / static_cast<double>(state.iterations()) / floor;
}
BENCHMARK(BM_AreaScan500x200)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- paging ----

// The text of line i: state.range(0) 0 is text a CP437 message holds
// (accented letters, a line-drawing run), 1 UTF-8 text with Cyrillic, CJK,
// a combining mark and an emoji.
std::string paging_line(int kind, int i) {
  if (kind == 0)
    return "Line " + std::to_string(i) + ": caf\u00E9 cr\u00E8me, na\u00EFve fa\u00E7ade \u2500\u2500 with words.\n";
  return "\u0421\u0442\u0440\u043E\u043A\u0430 " + std::to_string(i) +
         ": \u4E2D\u6587 e\u0301t\u00E9 \U0001F600 \u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440, words.\n";
}

// The bytes of the characters a page shows: every text row as UTF-8, blanks
// to the right edge included. No writer can send less.
size_t page_floor(const TextLine* line, int rows) {
  size_t bytes = 0;
  for (int r = 0; r < rows; ++r) {
    std::string text = line ? line->text : std::string();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    bytes += TextField(text, 80).size();
    if (line) line = line->next;
  }
  return bytes;
}

void BM_PageDown5000Lines(benchmark::State& state) {
  reset_configuration();
  InitVars();
  arealist.assign(1, MsgArea{});
  arealist[0].description = "Paging";
  arealist[0].msg_count = arealist[0].curr_msg = 1;
  switch_vars.current_area = 0;
  message = std::make_unique<MessageRecord>();
  TextLine* prev = nullptr;
  for (int i = 1; i <= 5000; ++i) {
    auto* line = new TextLine{paging_line(int(state.range(0)), i), 0, prev, nullptr};
    (prev ? prev->next : message->text) = line;
    prev = line;
  }
  FakeScreen screen("");
  TTSetUtf8(true);
  size_t bytes = 0, pages = 0, writes = 0, floor = 0;
  for (auto _ : state) {
    RefreshMsg(message->text, 6);
    TTFlush();
    for (int i = 0; i < 250; ++i) {
      screen.io.output.clear();
      screen.io.writes = 0;
      Go_PgDwn();
      TTFlush();  // the update the next wait for a key sends
      bytes += screen.io.output.size();
      writes += size_t(screen.io.writes);
      ++pages;
      state.PauseTiming();
      floor += page_floor(top, 17);
      state.ResumeTiming();
    }
  }
  message.reset();
  state.counters["bytes_per_pgdn"] = static_cast<double>(bytes) / static_cast<double>(pages);
  state.counters["writes_per_pgdn"] = static_cast<double>(writes) / static_cast<double>(pages);
  state.counters["bytes_per_cell"] = static_cast<double>(bytes) / static_cast<double>(pages) / (80.0 * 17);
  state.counters["ratio_to_shown"] = static_cast<double>(bytes) / static_cast<double>(floor);
  state.counters["us_per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageDown5000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  return 0;
}
