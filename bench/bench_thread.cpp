// Speed of the reply links derived from MSGID and REPLY and of the search
// over every area:
// - the thread view of a message in a 10,000-message *.msg area with no
//   stored links (the area's table built on first use), against one pass
//   that reads the header and the first text block (where the control
//   lines are) of every message file with plain read(2) calls; and the view
//   opened again in the same area;
// - the all-area search (headers and text) through 500 areas of 200
//   messages for a word only one message holds, against `grep -rli` over
//   the same directories in the same run.
// Each ratio is given in wall-clock and in CPU time: on a shared machine
// the wall clock mostly measures the other processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/msgid_index.h"
#include "reader/allsearch.h"
#include "reader/area_switch.h"
#include "reader/thread_tree.h"

namespace fs = std::filesystem;
using namespace tumek;
using namespace bench_support;

namespace {

void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// An echomail message of about 1 KB; message n answers message n - 10
// (none for the first ten), so threads run through the whole area.
std::string message(int n, const std::string& extra_line) {
  std::string m(190, '\0');
  const std::string from = "Sender " + std::to_string(n % 97);
  const std::string subject = "Topic number " + std::to_string(n % 10);
  m.replace(0, from.size(), from);
  m.replace(36, 3, "All");
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  put16(m, 166, 100);
  put16(m, 168, static_cast<unsigned>(n % 400));
  put16(m, 172, 250);
  put16(m, 174, 250);
  put16(m, 186, 0x0100);
  m += "AREA:BENCH\r";
  m += "\x01MSGID: 2:250/1 " + std::to_string(0x10000000 + n) + "\r";
  if (n > 10) m += "\x01REPLY: 2:250/1 " + std::to_string(0x10000000 + n - 10) + "\r";
  m += "\x01PID: Bench 1.0\r";
  m += "Hello All,\r\r"
       "The packets were kept in the outbound and sent again at the next call, and nobody lost a "
       "message unless the disk filled up, which happened more often than anyone would admit.\r\r"
       " SO> What do you think about the old systems?\r\r"
       "Short line one.\rShort line two.\r\r";
  m += extra_line;
  m += "--- Bench 1.0\r * Origin: A system far away (2:250/1)\r";
  m += "SEEN-BY: 250/1 100 101 102 103 104 105 106 107 108 109 110\r\x01PATH: 250/1\r";
  m += '\0';
  return m;
}

MsgArea fido_area(const fs::path& dir, const std::string& tag) {
  MsgArea a;
  a.description = tag;
  a.tag = tag;
  a.path = dir.string();
  a.area_flags = AREA_ECHOMAIL;
  return a;
}

void use_areas(std::vector<MsgArea> areas) {
  reset_configuration();
  InitVars();
  arealist = std::move(areas);
  switch_vars.area_count = static_cast<int>(arealist.size());
  switch_vars.current_area = 0;
  string_vars.username = "Bench User";
  for (auto& u : user_list) u.name = "Bench User";
}

// CPU seconds of this process (RUSAGE_SELF) or of its finished children.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The best wall-clock and the mean CPU time of `repeats` runs of `f`.
struct Times {
  double wall = 0, cpu = 0;
};
template <typename F>
Times times_of(F&& f, int who, int repeats = 5) {
  const double cpu0 = cpu_seconds(who);
  const double wall = best_seconds(f, repeats);
  return {wall, (cpu_seconds(who) - cpu0) / repeats};
}

// ---- the thread view ----

constexpr int kThreadMessages = 10000;

const fs::path& thread_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "thread";
    fs::create_directories(d);
    for (int n = 1; n <= kThreadMessages; ++n) write_file(d / (std::to_string(n) + ".msg"), message(n, ""));
    return d;
  }();
  return dir;
}

// The header and the first 512 bytes after it of every file, read(2) only.
Times plain_pass(const fs::path& dir) {
  return times_of([&] {
    char buf[190 + 512];
    for (int n = 1; n <= kThreadMessages; ++n) {
      const int fd = open((dir / (std::to_string(n) + ".msg")).c_str(), O_RDONLY);
      if (fd < 0) continue;
      benchmark::DoNotOptimize(read(fd, buf, sizeof buf));
      close(fd);
    }
  }, RUSAGE_SELF);
}

size_t thread_rows() {
  const uint32_t uid = CurBase().MsgnToUid(kThreadMessages / 2);
  return BuildThread(AreaMsgidIndex(), uid).size();
}

void BM_ThreadViewFirst10000(benchmark::State& state) {
  use_areas({fido_area(thread_setup(), "THREAD")});
  FakeScreen screen;
  set_area(0);
  const Times plain = plain_pass(thread_setup());
  double total = 0, cpu = 0;
  size_t rows = 0;
  for (auto _ : state) {
    ForgetMsgidIndex();
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    rows = thread_rows();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
  }
  close_current_area();
  if (rows != kThreadMessages / 10) state.SkipWithError("the thread is not whole");
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_pass_ms"] = plain.wall * 1e3;
  state.counters["ratio_to_plain_pass"] = total / n / plain.wall;
  state.counters["cpu_ratio_to_plain_pass"] = cpu / n / plain.cpu;
}
BENCHMARK(BM_ThreadViewFirst10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThreadViewAgain10000(benchmark::State& state) {
  use_areas({fido_area(thread_setup(), "THREAD")});
  FakeScreen screen;
  set_area(0);
  thread_rows();
  size_t rows = 0;
  for (auto _ : state) rows = thread_rows();
  close_current_area();
  if (rows != kThreadMessages / 10) state.SkipWithError("the thread is not whole");
}
BENCHMARK(BM_ThreadViewAgain10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- searching every area ----

constexpr int kAreas = 500;
constexpr int kAreaMessages = 200;

const fs::path& areas_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "areas";
    int n = 0;
    for (int a = 0; a < kAreas; ++a) {
      const fs::path area = d / ("area" + std::to_string(a));
      fs::create_directories(area);
      for (int m = 1; m <= kAreaMessages; ++m) {
        const bool hit = a == kAreas / 2 && m == kAreaMessages / 2;
        write_file(area / (std::to_string(m) + ".msg"), message(++n, hit ? "The haystack's needle.\r" : ""));
      }
    }
    return d;
  }();
  return dir;
}

void BM_AllSearch500x200(benchmark::State& state) {
  std::vector<MsgArea> areas;
  for (int a = 0; a < kAreas; ++a)
    areas.push_back(fido_area(areas_setup() / ("area" + std::to_string(a)), "AREA" + std::to_string(a)));
  use_areas(std::move(areas));
  FakeScreen screen;
  const std::string cmd = "grep -rli needle " + areas_setup().string() + " >/dev/null";
  const Times grep = times_of([&] { benchmark::DoNotOptimize(std::system(cmd.c_str())); }, RUSAGE_CHILDREN);
  TextMatcher matcher;
  matcher.set("NEEDLE", false, nullptr);
  double total = 0, cpu = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    hits = search_all_areas(matcher, true, nullptr).size();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
  }
  if (hits != 1) state.SkipWithError("the search did not find the one message");
  const double n = static_cast<double>(state.iterations());
  state.counters["grep_ms"] = grep.wall * 1e3;
  state.counters["ratio_to_grep"] = total / n / grep.wall;
  state.counters["cpu_ratio_to_grep"] = cpu / n / grep.cpu;
}
BENCHMARK(BM_AllSearch500x200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  return 0;
}
