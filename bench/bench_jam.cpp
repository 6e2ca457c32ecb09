// The JAM base against the least reading its task needs, as ratios measured
// in the same run as process CPU time (on a shared machine the wall clock
// mostly measures the other processes):
// - opening a 100,000-message area and showing its first unread message,
//   against reading the .jdx file once plus that message's header and text;
// - scanning 500 areas for their counts, against reading each area's .jdx
//   size and last-read record (the first scan, with nothing kept from
//   before, is reported beside the later ones);
// - reading every message of a 10,000-message area, against one sequential
//   read of its files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/jam.h"

namespace fs = std::filesystem;
using namespace tumek;

namespace {

// Writes JAM bases to a temporary directory and times three uses of them against plain reads of
// the same files. make_base builds the four files of a base side by side, so that index entries
// and text offsets match the bytes they point to; Dirs makes a set of bases on first request and
// removes them at exit. Each benchmark takes its floor with best_of, lets use_area make one base
// the current area, calls the message base code, and reports its mean time over the floor.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// The bases were written a while ago: their files carry an older time.
void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  // This has to follow fclose, because flushing the buffered bytes would set the time to now
  // again.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// An echomail message of about 400 bytes of text, as a tosser stores it.
void make_base(const std::string& path, uint32_t messages, uint32_t lastread) {
  // The explicit length keeps the zero byte after "JAM", which a plain C string would drop.
  std::string jhr("JAM\0", 4);
  put32(jhr, 0);
  put32(jhr, 1);
  put32(jhr, messages);
  put32(jhr, 0xFFFFFFFF);
  put32(jhr, 1);
  // The padding must come before the loop: the first message header then lies at kJamInfoSize,
  // where BM_JamOpenFirstUnread also reads it for its floor.
  jhr.resize(kJamInfoSize, '\0');
  std::string jdx, jdt;
  for (uint32_t i = 0; i < messages; ++i) {
    std::string text;
    for (int l = 0; l < 5; ++l) text += "Some words of ordinary text that make up a line of a paragraph.\r";
    text += "--- Other 1.0\r * Origin: A system somewhere (2:250/200)\r";
    JamHeader h;
    h.number = i + 1;
    h.date_written = 1700000000 + i;
    h.attribute = JAM_TYPEECHO;
    // Taken before the text is appended, so it is where this text will begin. Each text is 376
    // bytes, which puts the third one at 752.
    h.text_offset = static_cast<uint32_t>(jdt.size());
    h.text_length = static_cast<uint32_t>(text.size());
    h.fields = {{JAM_SENDERNAME, "Sender Name"}, {JAM_RECEIVERNAME, "All"},
                {JAM_SUBJECT, "Subject " + std::to_string(i)}, {JAM_OADDRESS, "2:250/200"},
                {JAM_MSGID, "2:250/200 " + std::to_string(10000000 + i)},
                {JAM_SEENBY2D, "250/100 200 300"}, {JAM_PATH2D, "250/200"}};
    put32(jdx, jam_crc("All"));
    // The index entry is 8 bytes, the receiver's CRC and then the header's offset. The size of jhr
    // is that offset only until the header is added on the next line.
    put32(jdx, static_cast<uint32_t>(jhr.size()));
    jhr += jam_build_header(h);
    jdt += text;
  }
  std::string jlr;
  // The name must be the one use_area puts in string_vars.username, or this last-read record would
  // belong to another user.
  put32(jlr, jam_crc("Bench User"));
  put32(jlr, jam_crc("Bench User"));
  put32(jlr, lastread);
  put32(jlr, lastread);
  write_file(path + ".jhr", jhr);
  write_file(path + ".jdx", jdx);
  write_file(path + ".jdt", jdt);
  write_file(path + ".jlr", jlr);
}

struct Dirs {
  std::string root;
  std::map<std::string, std::vector<std::string>> sets;
  Dirs() {
    char templ[] = "/tmp/bench-jam-XXXXXX";
    root = mkdtemp(templ);
  }
  ~Dirs() { fs::remove_all(root); }
  // `areas` bases of `messages` each, read up to half.
  const std::vector<std::string>& get(uint32_t areas, uint32_t messages) {
    // The key is also part of the file names, so sets do not overwrite each other: "1x100000-0"
    // and "1x10000-0" are separate bases under one root.
    const std::string key = std::to_string(areas) + "x" + std::to_string(messages);
    auto it = sets.find(key);
    if (it != sets.end()) return it->second;
    // The entry is filled in place, and the reference stays valid when later sets are added to the
    // map.
    std::vector<std::string>& paths = sets[key];
    for (uint32_t a = 0; a < areas; ++a) {
      paths.push_back(root + "/" + key + "-" + std::to_string(a));
      make_base(paths.back(), messages, messages / 2);
    }
    return paths;
  }
};
Dirs dirs;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Returns the shortest of five runs in seconds. `f` has to do the same work each time it is
// called.
template <class F>
double best_of(F f) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t0 = cpu_seconds();
    f();
    best = std::min(best, cpu_seconds() - t0);
  }
  return best;
}

size_t read_whole(const std::string& path, std::vector<char>& buf) {
  size_t total = 0;
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t n;
  while ((n = read(fd, buf.data(), buf.size())) > 0) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

size_t pread_at(const std::string& path, size_t size, off_t offset) {
  std::vector<char> buf(size);
  int fd = open(path.c_str(), O_RDONLY);
  const ssize_t n = pread(fd, buf.data(), size, offset);
  close(fd);
  // A failed read gives -1, which would turn into a huge size_t if it were added to the total as
  // it is.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

MsgArea& use_area(const std::string& path) {
  // Clearing the list ends the life of the area returned by the previous call, so a reference from
  // use_area must not be kept past the next one.
  arealist.clear();
  MsgArea a;
  a.base_kind = BASE_JAM;
  a.area_flags = AREA_ECHOMAIL;
  a.path = path;
  arealist.push_back(a);
  switch_vars.current_area = 0;
  string_vars.username = "Bench User";
  return arealist[0];
}

size_t read_message(uint32_t n) {
  size_t bytes = 0;
  MessagePtr m = JamMsgReadHeader(n, RD_WITH_TEXT);
  if (!m) return 0;
  while (auto line = JamMsgReadText(n)) bytes += line->size();
  JamMsgClose();
  // The added 1 keeps a message with empty text apart from the 0 that means the header could not
  // be read.
  return bytes + 1;
}

void BM_JamOpenFirstUnread(benchmark::State& state) {
  const std::string path = dirs.get(1, static_cast<uint32_t>(state.range(0)))[0];
  std::vector<char> buf(1 << 16);
  const double floor = best_of([&] {
    size_t total = read_whole(path + ".jdx", buf);
    // The floor reads the first message in place of the first unread one; the messages are nearly
    // the same size, so the amount of reading is alike. The 400 bytes taken from .jdt cover a text
    // of 376.
    total += pread_at(path + ".jhr", kJamHeaderSize + 200, kJamInfoSize);
    total += pread_at(path + ".jdt", 400, 0);
    benchmark::DoNotOptimize(total);
  });
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    MsgArea& area = use_area(path);
    const uint32_t count = JamMsgAreaOpen(area);
    // With the last-read record at 50,000 of 100,000, this is message 50,001. The min keeps the
    // number inside the area when everything has been read.
    if (read_message(std::min(area.lastread_msg + 1, count)) == 0) state.SkipWithError("unreadable message");
    JamMsgAreaClose();
    total += cpu_seconds() - t0;
  }
  state.counters["floor_ms"] = floor * 1000;
  state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / floor;
}

void BM_JamScanCounts(benchmark::State& state) {
  const auto& paths = dirs.get(static_cast<uint32_t>(state.range(0)), 20);
  const double floor = best_of([&] {
    size_t total = 0;
    for (const std::string& p : paths) {
      struct stat st {};
      stat((p + ".jdx").c_str(), &st);
      // The size alone gives the message count at 8 bytes an entry: 160 / 8 = 20 for these areas.
      total += static_cast<size_t>(st.st_size) + pread_at(p + ".jlr", kJamLastReadSize, 0);
    }
    benchmark::DoNotOptimize(total);
  });
  const auto scan_all = [&] {
    uint32_t counted = 0;
    for (const std::string& p : paths) {
      MsgArea& area = use_area(p);
      counted += msgdo[BASE_JAM].AreaScan(area) + area.lastread_msg;
    }
    return counted;
  };
  // A new process's first scan: nothing of the areas is known yet.
  static double first = -1;
  // The library may call this function several times while it settles the number of iterations.
  // The static value keeps the result of the first call, and the negative start marks it as not
  // yet measured.
  if (first < 0) {
    const double t0 = cpu_seconds();
    benchmark::DoNotOptimize(scan_all());
    first = cpu_seconds() - t0;
  }
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    benchmark::DoNotOptimize(scan_all());
    total += cpu_seconds() - t0;
  }
  state.counters["floor_ms"] = floor * 1000;
  // `first` stays from the first call, while `floor` is measured anew in each call.
  state.counters["first_ratio_to_floor"] = first / floor;
  state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / floor;
}

void BM_JamReadAll(benchmark::State& state) {
  const std::string path = dirs.get(1, static_cast<uint32_t>(state.range(0)))[0];
  std::vector<char> buf(1 << 16);
  const double floor = best_of([&] {
    size_t total = 0;
    // All four files count here, since reading every message needs headers and texts as well as
    // the index.
    for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) total += read_whole(path + ext, buf);
    benchmark::DoNotOptimize(total);
  });
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    MsgArea& area = use_area(path);
    const uint32_t count = JamMsgAreaOpen(area);
    size_t bytes = 0;
    // JAM messages are asked for by position from 1 to count, and read_message closes each one
    // before the next is opened.
    for (uint32_t n = 1; n <= count; ++n) bytes += read_message(n);
    benchmark::DoNotOptimize(bytes);
    JamMsgAreaClose();
    total += cpu_seconds() - t0;
  }
  state.counters["floor_ms"] = floor * 1000;
  state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / floor;
}

}  // namespace

BENCHMARK(BM_JamOpenFirstUnread)->Arg(100000)->Unit(benchmark::kMillisecond);
// The argument is the number of areas here, with 20 messages in each; in the other two it is the
// number of messages in a single area.
BENCHMARK(BM_JamScanCounts)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamReadAll)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
