// Speed of searching and of the message list: the full search through a
// 10,000-message area for a word only the last message holds (in English,
// and in Russian stored in CP866 and typed in UTF-8 in another case), the
// scan for mail to the user through 500 areas of 200 messages (the one hit
// in the last message of the last area), each against `grep -rli` (for the
// CP866 area `grep -rl` of the stored bytes: grep folds no CP866) over the
// same directories in the same run; and the message list's first screen on
// a 100,000-message area, with the headers it read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "core/charset.h"
#include "msgbase/msgrec.h"
#include "reader/area_switch.h"
#include "reader/display.h"
#include "reader/msglist.h"
#include "reader/navigation.h"
#include "reader/search.h"
#include "screen/screen.h"
#include "screen/term_io.h"

namespace fs = std::filesystem;
using namespace tumek;
using namespace bench_support;

namespace {

void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

const char* const kEnglishBody =
    "Hello All,\r\r"
    " SO> What do you think about the way the old systems handled their mail\r"
    " SO> bundles when the link went down in the middle of the night?\r\r"
    "I think they did well enough. The packets were kept in the outbound and sent again at the "
    "next call, and nobody lost a message unless the disk filled up, which happened more often "
    "than anyone would admit in the echo at the time.\r\r"
    "The other thing to keep in mind is the time zones: a poll at two in the morning here was "
    "the middle of the afternoon somewhere else.\r"
    "Short line one.\rShort line two.\r\r";

// The same in Russian, stored in CP866 with its CHRS line.
const std::string& russian_body() {
  static const std::string body =
      "\x01" "CHRS: CP866 2\r" +
      EncodeText("Привет всем,\r\r"
                 " SO> Что вы думаете о том, как старые системы обходились с почтой,\r"
                 " SO> когда связь обрывалась посреди ночи?\r\r"
                 "Думаю, неплохо. Пакеты лежали в исходящих и уходили снова при следующем "
                 "звонке, и никто не терял писем, пока не кончался диск, а это бывало чаще, "
                 "чем кто-либо признал бы тогда в эхе.\r\r"
                 "И ещё о часовых поясах: опрос в два часа ночи здесь был серединой дня "
                 "где-то ещё.\r"
                 "Короткая строка.\rЕщё одна.\r\r",
                 "CP866")
          .bytes;
  return body;
}

// An echomail message of about 1.5 KB as a tosser stores it: control lines,
// short and long paragraphs, quotes, tear and origin lines, SEEN-BY and PATH.
std::string echomail(int n, const std::string& to, const std::string& extra_line,
                     const std::string& body = kEnglishBody) {
  std::string m(190, '\0');
  const std::string from = "Sender " + std::to_string(n % 97);
  const std::string subject = "Topic number " + std::to_string(n % 50);
  m.replace(0, from.size(), from);
  m.replace(36, to.size(), to);
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  put16(m, 166, 100);
  put16(m, 168, static_cast<unsigned>(n % 400));
  put16(m, 172, 250);
  put16(m, 174, 250);
  put16(m, 186, 0x0100);
  m += "\x01MSGID: 2:250/" + std::to_string(n % 400) + " " + std::to_string(0x10000000 + n) + "\r";
  m += "\x01PID: Bench 1.0\r";
  m += body;
  m += extra_line;
  m += "Regards,\rSender\r\r";
  m += "--- Bench 1.0\r * Origin: A system far away in the hills (2:250/" + std::to_string(n % 400) + ")\r";
  m += "SEEN-BY: 250/1 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114\r";
  m += "SEEN-BY: 250/115 116 117 118 119 120\r\x01PATH: 250/1 2\r";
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
  switch_vars.StatBar = 1;
  string_vars.username = "Bench User";
  for (auto& u : user_list) u.name = "Bench User";
}

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The best wall-clock time of `grep -rli` over `dirs`, and its mean CPU time
// (the machine may be shared: the CPU times compare the work done).
struct GrepTimes {
  double wall = 0, cpu = 0;
};
GrepTimes grep_times(const std::string& word, const std::string& dirs, const std::string& grep = "grep -rli") {
  const std::string cmd = grep + " '" + word + "' " + dirs + " >/dev/null";
  constexpr int kRuns = 5;
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  const double wall = best_seconds([&] { benchmark::DoNotOptimize(std::system(cmd.c_str())); }, kRuns);
  return {wall, (cpu_seconds(RUSAGE_CHILDREN) - cpu0) / kRuns};
}

// ---- search ----

constexpr int kSearchMessages = 10000;

// An area of kSearchMessages messages in `sub` whose last one holds
// `last_line` too.
fs::path search_area(const std::string& sub, const std::string& last_line, const std::string& body) {
  const fs::path d = bench_dir() / sub;
  fs::create_directories(d);
  for (int n = 1; n <= kSearchMessages; ++n) {
    const std::string extra = n == kSearchMessages ? last_line : "";
    write_file(d / (std::to_string(n) + ".msg"), echomail(n, "All", extra, body));
  }
  return d;
}

const fs::path& search_setup() {
  static const fs::path dir = search_area("search", "Here at last is the haystack's needle.\r\r", kEnglishBody);
  return dir;
}

// "Вот наконец и ИГОЛКА в стоге." in CP866.
const std::string kCp866Needle = "\x88\x83\x8E\x8B\x8A\x80";

const fs::path& cyrillic_setup() {
  static const fs::path dir = search_area(
      "search866", EncodeText("Вот наконец и ИГОЛКА в стоге.\r\r", "CP866").bytes, russian_body());
  return dir;
}

// The full search for `typed` in `dir`, timed against grep's run.
void search_area_for(benchmark::State& state, const fs::path& dir, const std::string& typed, const GrepTimes& grep) {
  use_areas({fido_area(dir, "SEARCH")});
  FakeScreen screen;
  TTSetUtf8(true);
  set_area(0);
  SetupArea();
  double total = 0, cpu = 0;
  bool found = true;
  for (auto _ : state) {
    CurArea().curr_msg = 1;
    lastfound = 0;
    message.reset();
    screen.keys(typed + "\r");
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    run_search();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
    found = found && CurArea().curr_msg == kSearchMessages;
  }
  close_current_area();
  if (!found) state.SkipWithError("the search did not find the last message");
  const double n = static_cast<double>(state.iterations());
  state.counters["grep_ms"] = grep.wall * 1e3;
  state.counters["ratio_to_grep"] = total / n / grep.wall;
  state.counters["cpu_ratio_to_grep"] = cpu / n / grep.cpu;
}

void BM_Search10000(benchmark::State& state) {
  search_area_for(state, search_setup(), "needle", grep_times("needle", search_setup().string()));
}
BENCHMARK(BM_Search10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchCyrillic10000(benchmark::State& state) {
  search_area_for(state, cyrillic_setup(), "иголка", grep_times(kCp866Needle, cyrillic_setup().string(), "LC_ALL=C grep -rl"));
}
BENCHMARK(BM_SearchCyrillic10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- personal mail through all areas ----

constexpr int kAreas = 500;
constexpr int kAreaMessages = 200;

const fs::path& pmail_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "pmail";
    int n = 0;
    for (int a = 0; a < kAreas; ++a) {
      const fs::path area = d / ("area" + std::to_string(a));
      fs::create_directories(area);
      for (int m = 1; m <= kAreaMessages; ++m) {
        const bool hit = a == kAreas - 1 && m == kAreaMessages;
        write_file(area / (std::to_string(m) + ".msg"), echomail(++n, hit ? "Bench User" : "All", ""));
      }
    }
    return d;
  }();
  return dir;
}

void BM_Pmail500x200(benchmark::State& state) {
  std::vector<MsgArea> areas;
  for (int a = 0; a < kAreas; ++a) {
    areas.push_back(fido_area(pmail_setup() / ("area" + std::to_string(a)), "AREA" + std::to_string(a)));
  }
  use_areas(std::move(areas));
  const GrepTimes grep = grep_times("Bench User", pmail_setup().string());
  FakeScreen screen;
  double total = 0, cpu = 0;
  bool found = true;
  for (auto _ : state) {
    state.PauseTiming();
    set_area(0);
    SetupArea();
    screen.keys("");
    state.ResumeTiming();
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    run_pmail();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
    state.PauseTiming();
    found = found && switch_vars.current_area == kAreas - 1 && CurArea().curr_msg == kAreaMessages;
    run_pmail();  // nothing more: the scan ends where it began
    close_current_area();
    // Leaving the areas saved their positions; every area starts unread.
    for (int a = 0; a < kAreas; ++a) fs::remove(pmail_setup() / ("area" + std::to_string(a)) / "lastread");
    state.ResumeTiming();
  }
  if (!found) state.SkipWithError("the scan did not find the mail in the last area");
  const double n = static_cast<double>(state.iterations());
  state.counters["grep_ms"] = grep.wall * 1e3;
  state.counters["ratio_to_grep"] = total / n / grep.wall;
  state.counters["cpu_ratio_to_grep"] = cpu / n / grep.cpu;
}
BENCHMARK(BM_Pmail500x200)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the message list ----

constexpr int kListMessages = 100000;

const fs::path& list_setup() {
  static const fs::path dir = [] {
    const fs::path d = bench_dir() / "list";
    fs::create_directories(d);
    for (int n = 1; n <= kListMessages; ++n) write_file(d / (std::to_string(n) + ".msg"), echomail(n, "All", ""));
    return d;
  }();
  return dir;
}

void BM_ListFirstScreen100000(benchmark::State& state) {
  use_areas({fido_area(list_setup(), "LIST")});
  FakeScreen screen;
  const auto o0 = std::chrono::steady_clock::now();
  set_area(0);
  SetupArea();
  const double open_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - o0).count();
  CurArea().curr_msg = kListMessages / 2;
  uint64_t headers = 0;
  double total = 0;
  for (auto _ : state) {
    screen.keys("\x1bx");  // Alt-X leaves the list after its first screen
    const uint64_t before = list_headers_read();
    const auto t0 = std::chrono::steady_clock::now();
    do_list();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    headers = list_headers_read() - before;
  }
  close_current_area();
  state.counters["first_screen_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["headers_read"] = static_cast<double>(headers);
  state.counters["area_open_ms"] = open_seconds * 1e3;
}
BENCHMARK(BM_ListFirstScreen100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  return 0;
}
