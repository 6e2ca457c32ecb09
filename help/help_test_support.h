// Test helpers for the help modes: a scratch directory and runs of the modes
// with their output captured in memory.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help/helpfile.h"

namespace tumek::help_test {

class Scratch {
 public:
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "tumek-help-XXXXXX").string();
    if (mkdtemp(templ.data())) dir_ = templ;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string dir_;
};

struct Output {
  std::string out;
  std::string err;
  std::string both;  // the two streams as a terminal would show them
};

// Runs a mode twice: once with separate streams, once with one stream for
// both, to see the order of their lines.
template <typename Mode>
Output run_mode(Mode mode, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  int argc = static_cast<int>(argv.size());
  auto capture = [&](std::string* out, std::string* err) {
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* o = open_memstream(&out_buf, &out_len);
    FILE* e = err ? open_memstream(&err_buf, &err_len) : o;
    mode(argc, argv.data(), o, e);
    fclose(o);
    if (err) fclose(e);
    out->assign(out_buf, out_len);
    if (err) err->assign(err_buf, err_len);
    free(out_buf);
    free(err_buf);
  };
  Output result;
  capture(&result.out, &result.err);
  capture(&result.both, nullptr);
  return result;
}

inline Output run_helpcmp(std::vector<std::string> args) {
  return run_mode(static_cast<int (*)(int, char**, FILE*, FILE*)>(helpcmp), std::move(args));
}
inline Output run_helpinfo(std::vector<std::string> args) {
  return run_mode(static_cast<int (*)(int, char**, FILE*, FILE*)>(helpinfo), std::move(args));
}

inline uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace tumek::help_test
