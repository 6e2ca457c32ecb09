// Screen expectations shared by the end-to-end tests: each waits for the
// screen to settle and, when it does not, fails the test with the screen
// as it stands, so a failure shows what the user would have seen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness.h"

namespace e2e {

inline bool shows(Tmux& t, const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const bool ok = t.wait_for(text, timeout);
  if (!ok) ADD_FAILURE() << "screen lacks \"" << text << "\":\n" << t.screen();
  return ok;
}

// Waits up to 5 s for `text` to leave the screen.
inline bool gone(Tmux& t, const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    if (t.screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "screen still shows \"" << text << "\":\n" << t.screen();
  return false;
}

}  // namespace e2e
