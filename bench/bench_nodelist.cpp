// The nodelist: compiling the real NODELIST.122 (the -nc mode, files
// written, and the compiler alone in memory) as a ratio to reading the file
// once (counter ratio_to_read, both measured as process CPU time in the
// same run), and 1,000 lookups by address and by sysop name on the compiled
// list: time per lookup (the benchmark's time is per lookup), index blocks
// read per lookup against the depth of the tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "lookup/nodecomp.h"
#include "lookup/vsevops.h"

namespace fs = std::filesystem;
using namespace tumek;

namespace {

const std::string kNodelist = std::string(TUMEK_FIXTURES_DIR) + "/NODELIST.122";
constexpr size_t kLookups = 1000;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The whole file in one buffer sized from the start (growing a string
// costs page faults that would be measured in place of the reading).
std::string read_once(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  text.resize(static_cast<size_t>(std::max<off_t>(lseek(fd, 0, SEEK_END), 0)));
  size_t done = 0;
  ssize_t n;
  while (done < text.size() && (n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done))) > 0)
    done += static_cast<size_t>(n);
  text.resize(done);
  close(fd);
  return text;
}

// The floor: the mean of reads of the whole file into memory.
double read_seconds() {
  constexpr int kReads = 50;
  const double t0 = cpu_seconds();
  for (int i = 0; i < kReads; ++i) benchmark::DoNotOptimize(read_once(kNodelist).size());
  return (cpu_seconds() - t0) / kReads;
}

struct TempDir {
  TempDir() {
    char templ[] = "/tmp/bench-nodelist-XXXXXX";
    path = mkdtemp(templ);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

// Levels from the root to the leftmost leaf of an index file.
int tree_depth(const std::string& index_path) {
  const std::string index = read_once(index_path);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(uint8_t(index[at]) | uint8_t(index[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (index.size() < 6) return 0;
  const size_t block_size = u16(0);
  uint32_t block = u32(2);
  int depth = 0;
  while (block != 0xFFFFFFFFu && (block + 1) * block_size <= index.size() && depth < 32) {
    ++depth;
    block = u32(block * block_size);
  }
  return depth;
}

// The list compiled once for the lookups, active for the whole run.
struct CompiledList {
  CompiledList() {
    std::FILE* sink = std::fopen("/dev/null", "w");
    status = nodelist_compile(kNodelist, dir.path, sink, sink);
    std::fclose(sink);
    string_vars.nodepath = dir.path;
    string_vars.nodelist_base = "nodex";
    string_vars.nodelist_sysop = kSysopIndexName;
    arealist.assign(1, MsgArea{});
    switch_vars.current_area = 0;
    NodelistCounts counts;
    const std::vector<ListedNode> listed = parse_nodelist(read_once(kNodelist), counts);
    const size_t step = std::max<size_t>(1, listed.size() / kLookups);
    for (size_t i = 0; i < listed.size() && nodes.size() < kLookups; i += step) nodes.push_back(listed[i]);
  }
  TempDir dir;
  int status = 1;
  std::vector<ListedNode> nodes;
};

const CompiledList& compiled() {
  static CompiledList list;
  return list;
}

NetAddress address_of(const ListedNode& n) {
  NetAddress a;
  a.zone = n.zone, a.net = n.net, a.node = n.node, a.point = n.point;
  a.flags = NetAddress::fidonet;
  return a;
}

void BM_ReadNodelistOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_once(kNodelist).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(kNodelist)));
}

// The -nc mode: read, compile, write the four files and rename them.
void BM_CompileNodelistToFiles(benchmark::State& state) {
  const double floor = read_seconds();
  TempDir out;
  std::FILE* sink = std::fopen("/dev/null", "w");
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    if (nodelist_compile(kNodelist, out.path, sink, sink) != 0) state.SkipWithError("compile failed");
    total += cpu_seconds() - t0;
  }
  std::fclose(sink);
  state.counters["read_once_ms"] = floor * 1000;
  state.counters["ratio_to_read"] = total / static_cast<double>(state.iterations()) / floor;
}

// The compiler alone, on text already in memory.
void BM_CompileNodelistInMemory(benchmark::State& state) {
  const double floor = read_seconds();
  const std::string text = read_once(kNodelist);
  double total = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    benchmark::DoNotOptimize(compile_nodelist(text).data.size());
    total += cpu_seconds() - t0;
  }
  state.counters["ratio_to_read"] = total / static_cast<double>(state.iterations()) / floor;
}

// Runs `lookup` over the 1,000 nodes; reports blocks read per lookup (mean
// and most) against the depth of `index`.
template <typename Lookup>
void run_lookups(benchmark::State& state, const std::string& index, Lookup lookup) {
  const CompiledList& list = compiled();
  if (list.status != 0) {
    state.SkipWithError("compile failed");
    return;
  }
  int64_t blocks = 0, most = 0, found = 0, lookups = 0;
  for (auto _ : state) {
    for (const ListedNode& n : list.nodes) {
      found += lookup(n) ? 1 : 0;
      const int64_t read = last_search_state().blocks_read;
      blocks += read;
      most = std::max(most, read);
      ++lookups;
    }
  }
  state.SetItemsProcessed(lookups);
  state.counters["lookups"] = static_cast<double>(list.nodes.size());
  state.counters["per_lookup_us"] =
      benchmark::Counter(static_cast<double>(lookups) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(std::max<int64_t>(lookups, 1));
  state.counters["blocks_per_lookup"] = static_cast<double>(blocks) / static_cast<double>(std::max<int64_t>(lookups, 1));
  state.counters["blocks_most"] = static_cast<double>(most);
  state.counters["tree_depth"] = tree_depth(list.dir.path + "/" + index);
}

void BM_LookupByAddress(benchmark::State& state) {
  run_lookups(state, kNodeIndexName, [](const ListedNode& n) { return v7lookupnode(address_of(n)).has_value(); });
}

void BM_LookupByName(benchmark::State& state) {
  run_lookups(state, kSysopIndexName,
              [](const ListedNode& n) { return !v7lookup(n.sysop).has(NetAddress::fake); });
}

}  // namespace

BENCHMARK(BM_ReadNodelistOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileNodelistToFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileNodelistInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupByAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupByName)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
