// Test helper: feeds configuration text to the reader and captures what it
// prints, without the spinner.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "config/cfgout.h"
#include "config/config.h"

namespace tumek::testing {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_configuration(); }
  void TearDown() override {
    set_config_output(stdout);
    reset_configuration();
  }

  // Runs `fn` with the configuration output captured; returns the output.
  template <class Fn>
  std::string capture(Fn fn) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* mem = open_memstream(&buf, &len);
    set_config_output(mem);
    fn();
    std::fclose(mem);
    set_config_output(stdout);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }

  static std::string without_spinner(std::string out) {
    for (const char* spin : {"\\\b", "-\b"}) {
      for (size_t p; (p = out.find(spin)) != std::string::npos;) out.erase(p, 2);
    }
    return out;
  }

  // Reads `text` as a configuration; returns the messages printed.
  std::string config(const std::string& text, CfgStatus* status = nullptr) {
    CfgStatus st = CfgStatus::ok;
    std::string out = capture([&] {
      std::istringstream in(text);
      st = parseconfig(in);
    });
    if (status) *status = st;
    return without_spinner(out);
  }
};

}  // namespace tumek::testing
