// Scanning one board of a Hudson base and reading all its messages, as a
// ratio to reading the base's files sequentially once (the counter
// ratio_to_sequential, both measured in the same run as process CPU time:
// on a shared machine the wall clock mostly measures the other processes).
// Arguments: messages in the base, boards they are spread over (round
// robin). Filter with --benchmark_filter=/1000/ for a quick run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/quick.h"

namespace fs = std::filesystem;
using namespace tumek;

namespace {

// Builds made-up message bases in temporary directories and times two ways of going through them.
// make_base assembles the five files in memory, message by message, and then writes them out.
// Bases keeps each result under its message and board counts, so repeated runs of a benchmark
// share one base until the process ends. BM_QuickBoardReadAll takes its floor from plain reads of
// the same directory and divides its mean time by it. The global area list and path must be set
// before its loop opens the area.
const char* const kFiles[] = {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs"};

void le16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}

// The length byte comes first, then the text, then zeros up to `width` bytes in all. The text must
// fit in width - 1: "12:30" exactly fills a field of 6, while a longer text would be cut with its
// length byte still giving the full size.
std::string pascal(const std::string& text, size_t width) {
  std::string f(1, static_cast<char>(text.size()));
  f += text;
  f.resize(width, '\0');
  return f;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// An echomail text of about 400 bytes: two blocks.
std::string message_text(int64_t n) {
  std::string t = "\x01MSGID: 2:250/200 " + std::to_string(10000000 + n) + "\r";
  for (int l = 0; l < 5; ++l) t += "Some words of ordinary text that make up a line of a paragraph.\r";
  t += "--- Other 1.0\r * Origin: A system somewhere (2:250/200)\r";
  return t;
}

std::string make_base(int64_t messages, int64_t boards) {
  char templ[] = "/tmp/bench-hudson-XXXXXX";
  std::string dir = mkdtemp(templ);
  std::string idx, hdr, txt, toidx;
  std::vector<unsigned> active(200);
  for (int64_t i = 0; i < messages; ++i) {
    // Numbers run from 1 to 32000 and then start again, so i = 32000 gets number 1.
    unsigned number = static_cast<unsigned>(i % 32000) + 1;
    unsigned board = static_cast<unsigned>(i % boards) + 1;
    std::string text = message_text(i);
    // Taken before this text is appended: the blocks written so far give the index of its first
    // one. Each text is 403 bytes, stored as 255 and 148 characters in two blocks of 256, so
    // message 1 starts at 512 / 256 = 2.
    unsigned first = static_cast<unsigned>(txt.size() / 256), blocks = 0;
    for (size_t pos = 0; pos < text.size(); pos += 255, ++blocks) txt += pascal(text.substr(pos, 255), 256);
    std::string h;
    le16(h, number);
    le16(h, 0);
    le16(h, 0);
    le16(h, 0);
    le16(h, first);
    le16(h, blocks);
    h += std::string(12, '\0');
    h += '\x40';
    h += '\0';
    h += static_cast<char>(board);
    // The widths add up to 160 bytes, which with the 27 before them makes a header of 187. A
    // change to one width would shift the headers that follow.
    h += pascal("12:30", 6) + pascal("03-15-96", 9) + pascal("All", 36) + pascal("Sender Name", 36) +
         pascal("Subject " + std::to_string(i), 73);
    hdr += h;
    le16(idx, number);
    idx += static_cast<char>(board);
    toidx += pascal("All", 36);
    // Boards count from 1 and the counters from 0. There are 200 counters, so `boards` must not be
    // above 200.
    ++active[board - 1];
  }
  std::string info;
  le16(info, 1);
  le16(info, 32000);
  le16(info, static_cast<unsigned>(messages & 0xffff));
  for (unsigned a : active) le16(info, a & 0xffff);
  write_file(dir + "/msginfo.bbs", info);
  write_file(dir + "/msgidx.bbs", idx);
  write_file(dir + "/msghdr.bbs", hdr);
  write_file(dir + "/msgtxt.bbs", txt);
  write_file(dir + "/msgtoidx.bbs", toidx);
  return dir;
}

struct Bases {
  std::map<std::pair<int64_t, int64_t>, std::string> dirs;
  ~Bases() {
    for (auto& [k, d] : dirs) fs::remove_all(d);
  }
  const std::string& get(int64_t messages, int64_t boards) {
    auto key = std::make_pair(messages, boards);
    auto it = dirs.find(key);
    if (it != dirs.end()) return it->second;
    // The base is built before its map entry is made. The reference handed out stays valid when
    // further bases are added, as a map does not move its elements.
    return dirs[key] = make_base(messages, boards);
  }
};
Bases bases;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The caller supplies the buffer, so its allocation is not repeated for each pass.
void read_files_once(const std::string& dir, std::vector<char>& buf) {
  size_t total = 0;
  for (const char* name : kFiles) {
    int fd = open((dir + "/" + name).c_str(), O_RDONLY);
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0) total += static_cast<size_t>(n);
    close(fd);
  }
  benchmark::DoNotOptimize(total);
}

// The floor: the best of a few sequential passes.
double best_sequential_seconds(const std::string& dir) {
  std::vector<char> buf(1 << 16);
  // Starts above any real time, so the first pass replaces it; taking the smallest then drops
  // passes slowed by something else.
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t0 = cpu_seconds();
    read_files_once(dir, buf);
    best = std::min(best, cpu_seconds() - t0);
  }
  return best;
}

void BM_SequentialFiles(benchmark::State& state) {
  const std::string& dir = bases.get(state.range(0), state.range(1));
  std::vector<char> buf(1 << 16);
  for (auto _ : state) read_files_once(dir, buf);
}

void BM_QuickBoardReadAll(benchmark::State& state) {
  const std::string& dir = bases.get(state.range(0), state.range(1));
  arealist.clear();
  MsgArea a;
  a.base_kind = BASE_HUDSON;
  a.board = 1;
  arealist.push_back(a);
  switch_vars.current_area = 0;
  string_vars.quickbbs_path = dir;
  const double floor = best_sequential_seconds(dir);
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    MsgArea& area = CurArea();
    // Opening is part of the measured time. With 100,000 messages on 4 boards, board 1 holds
    // 25,000, while the floor still covers the complete files.
    uint32_t count = QuickMsgAreaOpen(area);
    size_t bytes = 0;
    for (uint32_t n = 1; n <= count; ++n) {
      MessagePtr m = QuickMsgReadHeader(n, RD_WITH_TEXT);
      if (!m) {
        state.SkipWithError("unreadable message");
        break;
      }
      while (auto line = QuickMsgReadText(n)) bytes += line->size();
    }
    benchmark::DoNotOptimize(bytes);
    total += cpu_seconds() - t0;
  }
  QuickCloseFiles();
  state.counters["sequential_ms"] = floor * 1000;
  // Mean time of one iteration over the floor: 3 s for 10 iterations with a floor of 0.1 s gives
  // 3.
  state.counters["ratio_to_sequential"] = total / static_cast<double>(state.iterations()) / floor;
}

}  // namespace

BENCHMARK(BM_SequentialFiles)->Args({1000, 1})->Args({100000, 1})->Args({100000, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickBoardReadAll)->Args({1000, 1})->Args({100000, 1})->Args({100000, 4})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
