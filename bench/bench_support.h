// What the reader and search benchmarks share: a scratch directory for the
// run, writing its files, the best of a few timed runs, and the terminal
// as a string.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "reader/display.h"
#include "screen/screen.h"
#include "screen/term_io.h"

namespace bench_support {

// One directory per benchmark process, made on first use.
inline const std::filesystem::path& bench_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tumek-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// The shortest of `repeats` runs of `f`, in seconds.
template <typename F>
double best_seconds(F&& f, int repeats = 5) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The terminal as a string: keys in, bytes out.
struct FakeScreen {
  tumek::FakeTermIO io;
  explicit FakeScreen(const std::string& typed = "") {
    io.input = typed;
    tumek::SetTermIO(&io);
    tumek::InitScreen();
  }
  ~FakeScreen() {
    tumek::WCloseAll();
    tumek::hMnScr = nullptr;
    tumek::TTclose();
    tumek::ResetInput();
    tumek::SetTermIO(nullptr);
  }
  void keys(const std::string& k) {
    io.input = k;
    io.output.clear();
  }
};

}  // namespace bench_support
