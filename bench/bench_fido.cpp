// Opening a Fido area, as a ratio to a plain readdir pass over the same
// directory (the floor: the scan must see every entry once). The counter
// ratio_to_readdir compares process CPU times taken in the same run. Sizes
// are the benchmark arguments; filter with --benchmark_filter=/10000 for a
// quick run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/fido.h"

namespace fs = std::filesystem;
using namespace tumek;

namespace {

// One directory per size, made once per run and removed at exit.
struct Areas {
  std::map<int64_t, std::string> dirs;
  ~Areas() {
    for (auto& [n, d] : dirs) fs::remove_all(d);
  }
  const std::string& get(int64_t n) {
    auto it = dirs.find(n);
    if (it != dirs.end()) return it->second;
    char templ[] = "/tmp/bench-fido-XXXXXX";
    std::string dir = mkdtemp(templ);
    std::string header(190, '\0');
    header.replace(0, 5, "Alice");
    header.replace(144, 19, "01 Jan 96  02:34:56");
    for (int64_t i = 1; i <= n; ++i) {
      FILE* f = fopen((dir + "/" + std::to_string(i) + ".msg").c_str(), "wb");
      fwrite(header.data(), 1, header.size(), f);
      fputs("A line of text.\r", f);
      fputc(0, f);
      fclose(f);
    }
    return dirs[n] = dir;
  }
};
Areas areas;

void use_area(const std::string& dir) {
  arealist.clear();
  MsgArea a;
  a.path = dir;
  arealist.push_back(a);
  switch_vars.current_area = 0;
  string_vars.lastread_file = "lastread";
}

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void read_directory(const std::string& dir) {
  size_t entries = 0;
  DIR* d = opendir(dir.c_str());
  while (const struct dirent* e = readdir(d)) {
    benchmark::DoNotOptimize(e->d_name[0]);
    ++entries;
  }
  closedir(d);
  benchmark::DoNotOptimize(entries);
}

double best_readdir_seconds(const std::string& dir) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t0 = cpu_seconds();
    read_directory(dir);
    best = std::min(best, cpu_seconds() - t0);
  }
  return best;
}

void BM_PlainReaddir(benchmark::State& state) {
  const std::string& dir = areas.get(state.range(0));
  for (auto _ : state) read_directory(dir);
}

void BM_FidoAreaOpen(benchmark::State& state) {
  const std::string& dir = areas.get(state.range(0));
  use_area(dir);
  const double floor = best_readdir_seconds(dir);
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    MsgArea& a = CurArea();
    a.msg_count = FidoMsgAreaOpen(a);
    total += cpu_seconds() - t0;
    if (a.msg_count != static_cast<uint32_t>(state.range(0))) state.SkipWithError("wrong count");
  }
  state.counters["ratio_to_readdir"] = total / static_cast<double>(state.iterations()) / floor;
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["list_bytes"] = static_cast<double>(FidoMessageNumbers().capacity() * sizeof(uint32_t));
  state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
  FidoMsgAreaClose();
}

}  // namespace

BENCHMARK(BM_PlainReaddir)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FidoAreaOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
