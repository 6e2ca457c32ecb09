// The Squish base against the least reading its task needs, as ratios
// measured in the same run as process CPU time (on a shared machine the
// wall clock mostly measures the other processes):
// - opening a 100,000-message area and showing its first unread message,
//   against reading the .sqi file once, the base header, the last-read
//   record and that message's frame;
// - scanning 500 areas for their counts, against a stat of each area's
//   .sqi, a read of its base header and of its last-read record (the first
//   scan, with nothing kept from before, is reported beside the later ones);
// - the reader's search through a 10,000-message area for a word only the
//   last message holds, against `grep -c` over the area's .sqd (its CPU
//   time, process start included).
// The bases were written a while ago: their files carry an older time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/fileio.h"
#include "msgbase/squish.h"
#include "msgbase/squish_format.h"
#include "reader/area_switch.h"
#include "reader/display.h"
#include "reader/navigation.h"
#include "reader/search.h"
#include "screen/term_io.h"

namespace fs = std::filesystem;
using namespace tumek;
using namespace bench_support;

namespace {

// Writes synthetic Squish bases into the scratch directory, then times the program's own calls on
// them beside a plain baseline. Each benchmark first measures that baseline (bare system calls, or
// grep), then runs the program's code in its state loop and reports the mean as a ratio. Area
// list, current area and user name are globals shared by the benchmarks, so each one sets them
// again before it opens or scans anything. Bases are built once per process and reused when a
// benchmark function is entered again, and main deletes them after the last run.
constexpr uint32_t kOpenMessages = 100000;
constexpr uint32_t kScanAreas = 500;
constexpr uint32_t kScanMessages = 20;
constexpr uint32_t kSearchMessages = 10000;

// Five lines of 64 bytes, 320 in all. The open benchmark reads a frame into a buffer of fixed
// size, so a longer text here needs more room there.
const char* const kShortText =
    "Some words of ordinary text that make up a line of a paragraph.\r"
    "Some words of ordinary text that make up a line of a paragraph.\r"
    "Some words of ordinary text that make up a line of a paragraph.\r"
    "Some words of ordinary text that make up a line of a paragraph.\r"
    "Some words of ordinary text that make up a line of a paragraph.\r";

// About 1.3 KB, as in the other bases' search benchmark.
const char* const kLongText =
    "Hello All,\r\r"
    " SO> What do you think about the way the old systems handled their mail\r"
    " SO> bundles when the link went down in the middle of the night?\r\r"
    "I think they did well enough. The packets were kept in the outbound and sent again at the "
    "next call, and nobody lost a message unless the disk filled up, which happened more often "
    "than anyone would admit in the echo at the time.\r\r"
    "The other thing to keep in mind is the time zones: a poll at two in the morning here was "
    "the middle of the afternoon somewhere else.\r"
    "Short line one.\rShort line two.\r\r";

// A base of `messages` echomail messages as a tosser stores them, the
// user's last-read record at `lastread` (a UMSGID), `last_line` added to
// the last message's text; its files dated an hour back.
void make_base(const std::string& path, uint32_t messages, uint32_t lastread, const std::string& body,
               const std::string& last_line = "") {
  // The header's space is reserved with zero bytes and filled in last, because the last frame and
  // the end of the file are known only after all messages are appended.
  std::string sqd(kSqBaseSize, '\0'), sqi;
  uint32_t prev = 0;
  for (uint32_t i = 1; i <= messages; ++i) {
    SqMessage m;
    m.attr = SQ_UID_VALID;
    m.from = "Sender " + std::to_string(i % 97);
    m.to = "All";
    m.subject = "Topic number " + std::to_string(i % 50);
    // The node number repeats in the MSGID line below, so both must use the same i % 400: message
    // 401 comes from node 1 in both places.
    m.orig = {2, 250, static_cast<uint16_t>(i % 400), 0};
    m.dest = {2, 250, 200, 0};
    m.date_written = {0x61, 0x58, 0xA0, 0x4C};
    m.date_arrived = m.date_written;
    m.umsgid = i;
    m.date_text = "01 Mar 24  09:37:00";
    const std::string control = "\x01MSGID: 2:250/" + std::to_string(i % 400) + " " + std::to_string(0x10000000 + i) +
                                "\x01PID: Bench 1.0";
    std::string text = body + (i == messages ? last_line : "") +
                       "--- Bench 1.0\r * Origin: A system far away in the hills (2:250/200)\r"
                       "SEEN-BY: 250/1 100 101 102 103 104 105 106 107 108 109 110 111 112 113 114\r"
                       "\x01PATH: 250/1 2\r";
    // The file's size before appending is the frame's position. It goes into the index record and
    // becomes the next frame's prev.
    const auto offset = static_cast<uint32_t>(sqd.size());
    SqFrame f;
    f.prev = prev;
    // Frames form a doubly linked list ended by 0 on both sides: the first has prev 0, the last
    // has next 0. As frames lie back to back, next is this offset plus everything appended below:
    // frame header, message header, control lines and text.
    f.next = i == messages ? 0 : offset + static_cast<uint32_t>(kSqFrameSize + kSqMsgSize + control.size() + text.size());
    // Both lengths leave out the frame header itself. They are equal because a frame is made
    // exactly as large as its message, with no slack.
    f.msg_length = f.frame_length = static_cast<uint32_t>(kSqMsgSize + control.size() + text.size());
    f.clen = static_cast<uint32_t>(control.size());
    uint8_t head[kSqFrameSize + kSqMsgSize];
    sq_build_frame(f, head);
    sq_build_message(m, head + kSqFrameSize);
    sqd.append(reinterpret_cast<const char*>(head), sizeof head);
    sqd += control;
    sqd += text;
    uint8_t rec[kSqIndexSize];
    // Records are written in message order, one per message, so message n has its record at (n -
    // 1) * kSqIndexSize. The open benchmark relies on this to find a frame without searching.
    sq_build_index(SqIndex{offset, i, sq_hash(m.to)}, rec);
    sqi.append(reinterpret_cast<const char*>(rec), sizeof rec);
    prev = offset;
  }
  SqBaseHeader h;
  h.num_msg = h.high_msg = messages;
  // UMSGIDs run from 1 to `messages`, so the next one to give out is messages + 1. This also makes
  // a last-read UMSGID equal to the message number.
  h.uid = messages + 1;
  // An empty base has no first frame, so the field is 0, just as prev is still 0 for last_frame.
  h.begin_frame = messages != 0 ? static_cast<uint32_t>(kSqBaseSize) : 0;
  h.last_frame = prev;
  h.end_frame = static_cast<uint32_t>(sqd.size());
  sq_build_base(h, reinterpret_cast<uint8_t*>(sqd.data()));
  std::string sql(4, '\0');
  put32(reinterpret_cast<uint8_t*>(sql.data()), lastread);
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& [ext, bytes] : {std::pair<const char*, const std::string&>{".sqd", sqd}, {".sqi", sqi}, {".sql", sql}}) {
    write_file(path + ext, bytes);
    fs::last_write_time(path + ext, an_hour_ago);
  }
}

// `areas` bases of `messages` each, read up to half, made once.
const std::vector<std::string>& bases(uint32_t areas, uint32_t messages) {
  static std::map<std::pair<uint32_t, uint32_t>, std::vector<std::string>> made;
  // operator[] adds an empty list for a new pair of sizes, and an empty list means not built yet.
  // A std::map keeps its elements in place, so references handed out earlier stay valid when
  // another set is added.
  std::vector<std::string>& paths = made[{areas, messages}];
  if (!paths.empty()) return paths;
  const fs::path dir = bench_dir() / ("sq" + std::to_string(areas) + "x" + std::to_string(messages));
  fs::create_directories(dir);
  for (uint32_t a = 0; a < areas; ++a) {
    paths.push_back((dir / ("area" + std::to_string(a))).string());
    make_base(paths.back(), messages, messages / 2, kShortText);
  }
  return paths;
}

// Counts user and system time of all this process's threads, but not of child processes; those
// need children_cpu_seconds.
double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Takes the shortest of five runs, so a run slowed by cold caches or interruptions doesn't raise
// the floor.
template <class F>
double best_cpu_seconds(F f) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t0 = process_cpu_seconds();
    f();
    best = std::min(best, process_cpu_seconds() - t0);
  }
  return best;
}

// Each read overwrites the buffer, as only the byte count is wanted. The buffer must not be empty,
// or the first read returns 0 and the loop ends at once. A failed open gives 0 too.
size_t read_whole(const std::string& path, std::vector<char>& buf) {
  size_t total = 0;
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t n;
  while ((n = read(fd, buf.data(), buf.size())) > 0) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

// May return fewer bytes than asked for near the end of the file; an error counts as 0.
size_t pread_at(const std::string& path, void* buf, size_t size, off_t offset) {
  int fd = open(path.c_str(), O_RDONLY);
  const ssize_t n = pread(fd, buf, size, offset);
  close(fd);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

MsgArea squish_area(const std::string& path, const std::string& tag = "SQUISH") {
  MsgArea a;
  a.base_kind = BASE_SQUISH;
  a.area_flags = AREA_ECHOMAIL;
  a.path = path;
  a.tag = a.description = tag;
  return a;
}

// The returned reference points into arealist, so it holds only until the next call replaces the
// list.
MsgArea& use_area(const std::string& path) {
  arealist.assign(1, squish_area(path));
  switch_vars.current_area = 0;
  switch_vars.user_offset = 0;
  string_vars.username = "Bench User";
  return arealist[0];
}

// The result is the text size plus one, so a message with an empty text gives 1 and 0 is left to
// mean that the header could not be read.
size_t read_message(uint32_t n) {
  size_t bytes = 0;
  MessagePtr m = SquishMsgReadHeader(n, RD_WITH_TEXT);
  if (!m) return 0;
  while (auto line = SquishMsgReadText(n)) {
    if (line->empty()) break;
    bytes += line->size();
  }
  SquishMsgClose();
  return bytes + 1;
}

void BM_SquishOpenFirstUnread(benchmark::State& state) {
  const std::string path = bases(1, kOpenMessages)[0];
  std::vector<char> buf(1 << 16);
  const double floor = best_cpu_seconds([&] {
    uint8_t head[kSqBaseSize];
    size_t total = read_whole(path + ".sqi", buf);
    total += pread_at(path + ".sqd", head, sizeof head, 0);
    total += pread_at(path + ".sql", head, 4, 0);
    // The first unread message's frame, which the index names.
    uint8_t rec[kSqIndexSize];
    // With 100,000 messages read up to 50,000, the first unread is 50,001, whose record has the
    // zero-based position 50,000.
    pread_at(path + ".sqi", rec, sizeof rec, static_cast<off_t>(kOpenMessages / 2) * kSqIndexSize);
    // A message built on kShortText has about 520 bytes of control lines and text, so 600 hold it
    // whole; the read may run on into the next frame.
    std::vector<char> frame(kSqFrameSize + kSqMsgSize + 600);
    total += pread_at(path + ".sqd", frame.data(), frame.size(), get32(rec));
    benchmark::DoNotOptimize(total);
  });
  double total = 0;
  for (auto _ : state) {
    const double t0 = process_cpu_seconds();
    MsgArea& area = use_area(path);
    const uint32_t count = SquishMsgAreaOpen(area);
    // The last-read number is taken after the open. The minimum keeps the choice inside the area
    // if everything has been read.
    if (read_message(std::min(area.lastread_msg + 1, count)) == 0) state.SkipWithError("unreadable message");
    SquishMsgAreaClose();
    total += process_cpu_seconds() - t0;
  }
  state.counters["floor_ms"] = floor * 1000;
  state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / floor;
}

// Every area is put into the list as a new MsgArea, so nothing from an earlier scan survives in
// it; what makes later scans cheaper must be kept elsewhere.
uint32_t scan_all(const std::vector<std::string>& paths) {
  uint32_t counted = 0;
  for (const std::string& p : paths) {
    MsgArea& area = use_area(p);
    counted += msgdo[BASE_SQUISH].AreaScan(area) + area.lastread_msg;
  }
  return counted;
}

void BM_SquishScanCounts(benchmark::State& state) {
  const auto& paths = bases(kScanAreas, kScanMessages);
  const double floor = best_cpu_seconds([&] {
    size_t total = 0;
    for (const std::string& p : paths) {
      struct stat st {};
      stat((p + ".sqi").c_str(), &st);
      uint8_t head[kSqBaseSize];
      total += static_cast<size_t>(st.st_size) + pread_at(p + ".sqd", head, sizeof head, 0) +
               pread_at(p + ".sql", head, 4, 0);
    }
    benchmark::DoNotOptimize(total);
  });
  // A new process's first scan: nothing of the areas is known yet.
  static double first = -1;
  // The library may enter this function several times while it settles the iteration count, so the
  // static keeps the time from the first entry. The floor runs above have already read the files,
  // so this isn't a measure of a cold disk cache.
  if (first < 0) {
    const double t0 = process_cpu_seconds();
    benchmark::DoNotOptimize(scan_all(paths));
    first = process_cpu_seconds() - t0;
  }
  double total = 0;
  // 500 areas with 20 messages and a last-read number of 10 each: 500 * 30 = 15,000.
  const uint32_t expected = kScanAreas * (kScanMessages + kScanMessages / 2);
  for (auto _ : state) {
    const double t0 = process_cpu_seconds();
    const uint32_t counted = scan_all(paths);
    total += process_cpu_seconds() - t0;
    if (counted != expected) state.SkipWithError("wrong counts");
  }
  state.counters["floor_ms"] = floor * 1000;
  state.counters["first_ratio_to_floor"] = first / floor;
  state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / floor;
}

// Covers children that have ended and been waited for, which std::system does before it returns.
// The total only grows, so callers take a difference.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_SquishSearch10000(benchmark::State& state) {
  static const std::string path = [] {
    const std::string p = (bench_dir() / "search").string();
    make_base(p, kSearchMessages, 0, kLongText, "Here at last is the haystack's needle.\r\r");
    return p;
  }();
  const std::string grep = "grep -c needle " + path + ".sqd >/dev/null";
  constexpr int kGrepRuns = 5;
  const double g0 = children_cpu_seconds();
  for (int i = 0; i < kGrepRuns; ++i) benchmark::DoNotOptimize(std::system(grep.c_str()));
  const double grep_cpu = (children_cpu_seconds() - g0) / kGrepRuns;

  reset_configuration();
  InitVars();
  arealist.assign(1, squish_area(path, "SEARCH"));
  switch_vars.area_count = 1;
  switch_vars.current_area = 0;
  string_vars.username = "Bench User";
  for (auto& u : user_list) u.name = "Bench User";
  // Hands the terminal layer a pointer to its own member and withdraws it in its destructor, so it
  // must outlive every run_search call.
  FakeScreen screen;
  TTSetUtf8(true);
  set_area(0);
  SetupArea();
  double cpu = 0;
  bool found = true;
  for (auto _ : state) {
    // The previous round ended on the last message. Without this reset, done outside the timed
    // part, the next search would not start from the top.
    CurArea().curr_msg = 1;
    lastfound = 0;
    message.reset();
    screen.keys("needle\r");
    const double t0 = process_cpu_seconds();
    run_search();
    cpu += process_cpu_seconds() - t0;
    // One failed round keeps the flag false for good.
    found = found && CurArea().curr_msg == kSearchMessages;
  }
  close_current_area();
  if (!found) state.SkipWithError("the search did not find the last message");
  state.counters["grep_cpu_ms"] = grep_cpu * 1e3;
  state.counters["cpu_ratio_to_grep"] = cpu / static_cast<double>(state.iterations()) / grep_cpu;
}

}  // namespace

BENCHMARK(BM_SquishOpenFirstUnread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishScanCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishSearch10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Written out instead of BENCHMARK_MAIN so that the scratch directory can be removed at the end.
// The error_code form keeps a failed removal from throwing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  return 0;
}
