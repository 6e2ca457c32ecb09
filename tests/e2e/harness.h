// Helpers for end-to-end tests: run the tumek binary as a plain process, or
// inside a detached tmux session (a real terminal emulator) that the test
// types into with send-keys and reads with capture-pane.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int status = -1;     // exit status, or 128+signal
  std::string output;  // stdout and stderr together
};

// Runs argv[0] with the arguments in `dir`, stdin from /dev/null.
RunResult run(const std::vector<std::string>& argv, const std::string& dir = ".");

// A fresh temporary directory, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

class Tmux {
 public:
  // Starts `command` (run by sh -c) in `dir` in an 80x24 session.
  Tmux(const std::string& command, const std::string& dir, int cols = 80, int rows = 24);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // tmux send-keys: each element is one key name ("Up", "M-x", "Enter") or,
  // with literal = true, text typed as is.
  void keys(const std::vector<std::string>& keys);
  void type(const std::string& text);
  // Bytes the terminal receives as typed, exactly (a mouse report, say).
  void send_bytes(const std::string& bytes);
  // Pastes `bytes` as they are (paste-buffer -p -r): marked as a paste when
  // the program asked the terminal for bracketed paste.
  void paste(const std::string& bytes);
  // Resizes the window; the program gets SIGWINCH.
  void resize(int cols, int rows);
  std::string screen();  // capture-pane -p
  // Polls the screen until `text` appears; false on timeout. The wait is
  // generous because a sanitizer build on a loaded machine redraws slowly;
  // a passing test never waits that long.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // True while the pane's process is alive.
  bool alive();
  // Waits for the command to end; its exit status (written by the wrapper).
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  int pid();  // pid of the program in the pane

 private:
  std::string tmux(const std::string& args);
  std::string socket_;
  std::string status_file_;
};

// Reads a whole file; empty if missing.
std::string slurp(const std::string& path);

}  // namespace e2e
