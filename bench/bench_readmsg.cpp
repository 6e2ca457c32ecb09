// Speed of readmsg: every message of a 10,000-message Fido area read into
// records, as a ratio to the floor it cannot beat (opening and reading the
// same files raw).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/readmail.h"

namespace fs = std::filesystem;
using namespace tumek;

namespace {

// Files are named 1.msg to 10000.msg without gaps; the raw read counts through the same range, so
// both sides cover the same files.
constexpr uint32_t kMessages = 10000;

// Process CPU time (user and system): on a shared machine the wall clock
// mostly measures the other processes.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Cuts or pads with NULs to exactly n bytes, so the fields after it keep their offsets. A string
// of n bytes or more leaves no NUL at the end of its field.
std::string fixed(const std::string& s, size_t n) {
  std::string f = s.substr(0, n);
  f.resize(n, '\0');
  return f;
}

// An echomail message as a tosser stores it: control lines, a few
// paragraphs with quotes, tear, origin, SEEN-BY and PATH lines.
std::string message_bytes(uint32_t n) {
  std::string h = fixed("Sender " + std::to_string(n), 36) + fixed("All", 36) + fixed("Subject " + std::to_string(n), 72) +
                  fixed("01 Jan 96  02:34:56", 20);
  // The fields so far take 36 + 36 + 72 + 20 = 164 bytes; these 26 zero bytes complete the
  // 190-byte header of a Fido message, and the text must start right after it.
  h += std::string(26, '\0');
  // Adding n to an eight-digit number keeps the serial at eight digits for every message.
  std::string t = "\x01MSGID: 2:250/200 " + std::to_string(10000000 + n) + "\r\x01PID: Other 1\r";
  t += " AB> A quoted line from the message this one answers, as people do.\r";
  t += " AB> And a second quoted line that is a little longer than the first.\r\r";
  // Each paragraph is one unbroken line of 4 * 64 + 4 = 260 characters before its CR, far wider
  // than the 80 columns open_area sets.
  for (int p = 0; p < 4; ++p) {
    for (int l = 0; l < 4; ++l) t += "Some words of ordinary text that make up a line of a paragraph, ";
    t += "end.\r\r";
  }
  t += "--- Other 1.0\r * Origin: A system somewhere (2:250/200)\r";
  t += "SEEN-BY: 250/100 200 300 400 500 600 700 800 900 1000 1100 1200 1300 1400\r";
  t += "SEEN-BY: 251/1 2 3 4 5\r\x01PATH: 250/200 100\r";
  return h + t + std::string(1, '\0');
}

// The first call writes all the files and later calls only return the path. The process id in the
// name keeps concurrent runs apart.
const fs::path& area_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tumek-bench-readmsg-" + std::to_string(getpid()));
    fs::create_directories(d);
    for (uint32_t n = 1; n <= kMessages; ++n) {
      std::ofstream out(d / (std::to_string(n) + ".msg"), std::ios::binary);
      out << message_bytes(n);
    }
    return d;
  }();
  return dir;
}

void open_area() {
  arealist.clear();
  MsgArea a;
  a.path = area_dir().string();
  a.area_flags = AREA_ECHOMAIL;
  a.addr.zone = 2;
  a.addr.net = 250;
  a.addr.node = 100;
  arealist.push_back(a);
  // CurArea() below depends on this index, so the area must be in arealist and selected first.
  switch_vars.current_area = 0;
  switch_vars.area_count = 1;
  string_vars.username = "Nobody Here";
  string_vars.lastread_file = "lastread";
  maxx = 80;
  MsgArea& area = CurArea();
  area.msg_count = CurBase().AreaOpen(area);
}

// Opening and reading every file whole: the floor.
double raw_read_seconds() {
  std::string dir = area_dir().string();
  char buf[4096];
  size_t total = 0;
  const double t0 = cpu_seconds();
  for (uint32_t n = 1; n <= kMessages; ++n) {
    // A message is under 4096 bytes, so one read takes it whole and a second returns 0 to end the
    // loop.
    int fd = ::open((dir + "/" + std::to_string(n) + ".msg").c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) total += static_cast<size_t>(got);
    ::close(fd);
  }
  benchmark::DoNotOptimize(total);
  return cpu_seconds() - t0;
}

// The fastest of five runs is the floor, which drops runs slowed by a cold file cache.
double best_raw_seconds() {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) best = std::min(best, raw_read_seconds());
  return best;
}

void BM_ReadmsgWholeArea(benchmark::State& state) {
  open_area();
  const double floor = best_raw_seconds();
  double total = 0;
  size_t lines = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    for (uint32_t n = 1; n <= CurArea().msg_count; ++n) {
      MessagePtr msg = readmsg(n);
      for (TextLine* l = msg ? msg->text : nullptr; l; l = l->next) ++lines;
    }
    total += cpu_seconds() - t0;
  }
  benchmark::DoNotOptimize(lines);
  state.counters["messages"] = CurArea().msg_count;
  state.counters["raw_ms"] = floor * 1000;
  // Mean time per pass over the floor: 2.5 s in 5 passes against 0.25 s gives 2.
  state.counters["ratio_to_raw_read"] = total / static_cast<double>(state.iterations()) / floor;
}
BENCHMARK(BM_ReadmsgWholeArea)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // With the error code, a failed removal does not throw.
  fs::remove_all(area_dir(), ec);
  return 0;
}
