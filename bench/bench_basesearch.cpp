// Speed of the full search (headers and text) through a 10,000-message JAM
// base and a 10,000-message Squish base for a word only the last message
// holds, against `grep -c` over the file that holds the base's texts (the
// .jdt, the .sqd) in the same run. Each ratio is given in wall-clock and in
// CPU time (on a shared machine the wall clock mostly measures the other
// processes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/jam.h"
#include "msgbase/msgrec.h"
#include "msgbase/squish_format.h"
#include "reader/area_switch.h"
#include "reader/navigation.h"
#include "reader/search.h"

namespace fs = std::filesystem;
using namespace tumek;
using namespace bench_support;

namespace {

// Builds two message bases with the same texts and subjects and times the reader's own search over
// each. Each benchmark writes its base under bench_dir() on first use and passes the path to
// search_base, which times grep, makes that base the only configured area and then drives
// run_search through queued keystrokes. The area list, the current area and the search position
// are globals, so use_area has to run before the area is opened, and the position is set back
// before each pass. main removes the directory once the benchmarks are done.
constexpr uint32_t kMessages = 10000;
const std::string kNeedleLine = "Here at last is the haystack's needle.\r";

// Appends v low byte first, whatever the host's byte order: 10000 (0x2710) becomes 10 27 00 00.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// About 1 KB of echomail text as a tosser stores it (control information
// apart); the last message holds the needle.
std::string text_of(uint32_t i) {
  std::string text = "Hello All,\r\r";
  for (int l = 0; l < 12; ++l) text += "Some words of ordinary text that make up a line of a paragraph.\r";
  text += "\r SO> What do you think about the old systems?\r\r";
  // The word must stay out of the filler lines and subjects, or the search would stop before
  // message 10000. Lines end in \r and never \n, so grep sees the whole .jdt as one line.
  if (i + 1 == kMessages) text += kNeedleLine;
  text += "--- Other 1.0\r * Origin: A system somewhere (2:250/200)\r";
  return text;
}

std::string subject_of(uint32_t i) { return "Subject " + std::to_string(i % 50); }

// A JAM base at `path` (without extension).
void make_jam(const std::string& path) {
  // The explicit length 4 keeps the NUL, which a plain literal would lose.
  std::string jhr("JAM\0", 4);
  put32(jhr, 0);
  put32(jhr, 1);
  put32(jhr, kMessages);
  put32(jhr, 0xFFFFFFFF);
  put32(jhr, 1);
  // Padding to the full fixed header makes jhr.size() the true file offset of the first message
  // header.
  jhr.resize(kJamInfoSize, '\0');
  std::string jdx, jdt;
  for (uint32_t i = 0; i < kMessages; ++i) {
    const std::string text = text_of(i);
    JamHeader h;
    h.number = i + 1;
    h.date_written = 1700000000 + i;
    h.attribute = JAM_TYPEECHO;
    // Taken before the text is appended, so it is where this message's text will begin.
    h.text_offset = static_cast<uint32_t>(jdt.size());
    h.text_length = static_cast<uint32_t>(text.size());
    h.fields = {{JAM_SENDERNAME, "Sender Name"}, {JAM_RECEIVERNAME, "All"}, {JAM_SUBJECT, subject_of(i)},
                {JAM_OADDRESS, "2:250/200"}, {JAM_MSGID, "2:250/200 " + std::to_string(10000000 + i)},
                {JAM_SEENBY2D, "250/100 200 300"}, {JAM_PATH2D, "250/200"}};
    // An index record is 8 bytes: the CRC of the recipient's name, then the header's offset. The
    // offset must be read before the header is appended on the next line but one.
    put32(jdx, jam_crc("All"));
    put32(jdx, static_cast<uint32_t>(jhr.size()));
    jhr += jam_build_header(h);
    jdt += text;
  }
  write_file(path + ".jhr", jhr);
  write_file(path + ".jdx", jdx);
  write_file(path + ".jdt", jdt);
}

// A Squish base at `path` (without extension): one frame per message,
// chained in order.
void make_squish(const std::string& path) {
  // Zero bytes hold the place of the base header, which can be filled in only when the frame
  // offsets and the final size are known.
  std::string sqd(kSqBaseSize, '\0'), sqi;
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < kMessages; ++i) {
    const std::string control = "\x01MSGID: 2:250/200 " + std::to_string(10000000 + i) + "\x01PID: Other 1.0";
    const std::string text = text_of(i);
    const uint32_t at = static_cast<uint32_t>(sqd.size());
    offsets.push_back(at);
    SqFrame f;
    // The backward link is known at once; the forward link waits for the second pass. Zero marks
    // the end of the chain in both directions.
    f.prev = i == 0 ? 0 : offsets[i - 1];
    f.next = 0;
    f.clen = static_cast<uint32_t>(control.size());
    // Counts the message header, control text and body, but not the frame header. frame_length is
    // the same, so a frame has no slack and the next one follows directly.
    f.msg_length = static_cast<uint32_t>(kSqMsgSize + control.size() + text.size());
    f.frame_length = f.msg_length;
    SqMessage m;
    m.attr = SQ_UID_VALID;
    m.from = "Sender Name";
    m.to = "All";
    m.subject = subject_of(i);
    m.orig = {2, 250, 200, 0};
    m.dest = {2, 250, 0, 0};
    m.umsgid = i + 1;
    m.date_text = "01 Mar 24  09:37:00";
    std::string frame(kSqFrameSize + kSqMsgSize, '\0');
    sq_build_frame(f, reinterpret_cast<uint8_t*>(frame.data()));
    sq_build_message(m, reinterpret_cast<uint8_t*>(frame.data()) + kSqFrameSize);
    sqd += frame + control + text;
    put32(sqi, at);
    put32(sqi, i + 1);
    put32(sqi, sq_hash("All"));
  }
  // Each frame's next link, now that the offsets are known.
  for (uint32_t i = 0; i + 1 < kMessages; ++i) {
    // Parsing and rebuilding the frame changes the link alone and keeps its lengths. The loop
    // stops one short, so the last frame's next stays 0.
    SqFrame f = sq_parse_frame(reinterpret_cast<const uint8_t*>(sqd.data()) + offsets[i]);
    f.next = offsets[i + 1];
    sq_build_frame(f, reinterpret_cast<uint8_t*>(sqd.data()) + offsets[i]);
  }
  SqBaseHeader h;
  h.num_msg = h.high_msg = kMessages;
  // The next free message id, one above the highest umsgid given out.
  h.uid = kMessages + 1;
  h.begin_frame = offsets.front();
  h.last_frame = offsets.back();
  h.end_frame = static_cast<uint32_t>(sqd.size());
  sq_build_base(h, reinterpret_cast<uint8_t*>(sqd.data()));
  write_file(path + ".sqd", sqd);
  write_file(path + ".sqi", sqi);
}

// User plus system time. With RUSAGE_CHILDREN it covers only children already waited for, which
// std::system sees to before it returns.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Starts from a reset configuration so that nothing from the previous benchmark's area carries
// over; the new area is entry 0 of a list of one.
void use_area(int32_t kind, const std::string& path) {
  reset_configuration();
  InitVars();
  MsgArea a;
  a.description = a.tag = "SEARCH";
  a.path = path;
  a.base_kind = kind;
  a.area_flags = AREA_ECHOMAIL;
  arealist = {a};
  switch_vars.area_count = 1;
  switch_vars.current_area = 0;
  string_vars.username = "Bench User";
  for (auto& u : user_list) u.name = "Bench User";
}

// The full search for "needle" from the first message, against `grep -c`
// over `text_file`.
void search_base(benchmark::State& state, int32_t kind, const std::string& path, const std::string& text_file) {
  const std::string cmd = "grep -c needle " + text_file + " >/dev/null";
  constexpr int kGrepRuns = 5;
  const double grep_cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  const double grep = best_seconds([&] { benchmark::DoNotOptimize(std::system(cmd.c_str())); }, kGrepRuns);
  // A mean, unlike the best-of wall time above; it relies on best_seconds running the command
  // kGrepRuns times.
  const double grep_cpu = (cpu_seconds(RUSAGE_CHILDREN) - grep_cpu0) / kGrepRuns;
  use_area(kind, path);
  FakeScreen screen;
  set_area(0);
  SetupArea();
  double total = 0, cpu = 0;
  bool found = true;
  for (auto _ : state) {
    // Without these resets a later pass would start at the message the previous one found. The
    // keys are queued first because run_search reads its search word from the screen's input.
    CurArea().curr_msg = 1;
    lastfound = 0;
    message.reset();
    screen.keys("needle\r");
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    run_search();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds(RUSAGE_SELF) - cpu0;
    // One pass that ends anywhere but on the last message fails the whole benchmark.
    found = found && CurArea().curr_msg == kMessages;
  }
  close_current_area();
  if (!found) state.SkipWithError("the search did not find the last message");
  const double n = static_cast<double>(state.iterations());
  state.counters["grep_ms"] = grep * 1e3;
  // Mean seconds per search over grep's best: 0.5 s in 5 passes against 0.02 s gives 0.1 / 0.02 =
  // 5.
  state.counters["ratio_to_grep"] = total / n / grep;
  state.counters["cpu_ratio_to_grep"] = cpu / n / grep_cpu;
}

void BM_SearchJam10000(benchmark::State& state) {
  // A static initialiser runs once per process, so repeated calls reuse the files and building
  // them stays outside the timed loop.
  static const std::string path = [] {
    const std::string p = (bench_dir() / "jam").string();
    make_jam(p);
    return p;
  }();
  search_base(state, BASE_JAM, path, path + ".jdt");
}
BENCHMARK(BM_SearchJam10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchSquish10000(benchmark::State& state) {
  static const std::string path = [] {
    const std::string p = (bench_dir() / "squish").string();
    make_squish(p);
    return p;
  }();
  search_base(state, BASE_SQUISH, path, path + ".sqd");
}
BENCHMARK(BM_SearchSquish10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Written out instead of BENCHMARK_MAIN so the bases can be deleted after the last run. The
// error_code overload keeps a failed removal from throwing, and the exit status stays 0.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(bench_dir(), ec);
  return 0;
}
