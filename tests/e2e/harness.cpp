/*
 * Builds shell command lines and runs them through popen, both for one-shot program runs and for
 * tmux requests. A terminal session lives on a tmux server of its own, which the destructor kills.
 * The session's shell writes the exit status to a file when the command ends, and that one file
 * answers both whether the program still runs and how it ended.
 */
#include "tests/e2e/harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// Inside single quotes sh takes all but the quote itself literally, so each quote closes the
// string, adds an escaped one and reopens it: it's becomes 'it'\''s'. An empty string becomes ''
// and so remains an argument.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// If popen fails, *status stays untouched, so run() then reports the -1 that RunResult starts
// with.
std::string capture(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int st = pclose(p);
  // Death by signal is folded in as a shell does it: signal 11 gives 139.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return out;
}

}  // namespace

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RunResult run(const std::vector<std::string>& argv, const std::string& dir) {
  // exec replaces the shell, so pclose sees the program's own exit or signal. A failed cd skips
  // the program.
  std::string cmd = "cd " + quote(dir) + " && XDG_STATE_HOME=" + quote(dir + "/.state") + " exec";
  for (const auto& a : argv) cmd += " " + quote(a);
  cmd += " </dev/null 2>&1";
  RunResult r;
  r.output = capture(cmd, &r.status);
  return r;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tumek-e2e-XXXXXX").string();
  // mkdtemp fills in the X's in place, so templ then holds the real name.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::read(const std::string& name) const { return slurp(file(name)); }

Tmux::Tmux(const std::string& command, const std::string& dir, int cols, int rows) {
  static int serial = 0;
  // The pid separates test processes running side by side, the counter the sessions within one.
  socket_ = "tumek-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  status_file_ = dir + "/.e2e-exit-" + socket_;
  // A leftover file would make alive() false from the start.
  std::filesystem::remove(status_file_);
  // The wrapper records the exit status, then keeps the pane so the last
  // screen can still be read.
  // Recovery files of a test go to its own folder, never the user's.
  std::string wrapped = "cd " + quote(dir) + " && TERM=xterm-256color LANG=C.UTF-8 XDG_STATE_HOME=" +
                        quote(dir + "/.state") + " " + command +
                        "; echo $? > " + quote(status_file_) + "; sleep 30";
  // The inner quote makes the script one argument of sh -c, the outer one makes that whole command
  // one argument of tmux.
  tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
       quote("sh -c " + quote(wrapped)));
}

Tmux::~Tmux() { tmux("kill-server"); }

std::string Tmux::tmux(const std::string& args) {
  return capture("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
}

void Tmux::keys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t 0";
  for (const auto& k : keys) args += " " + quote(k);
  tmux(args);
}

void Tmux::type(const std::string& text) { tmux("send-keys -t 0 -l " + quote(text)); }

void Tmux::send_bytes(const std::string& bytes) {
  std::string args = "send-keys -t 0 -H";
  char hex[4];
  for (unsigned char c : bytes) {
    // A blank, two digits and the terminator fill hex exactly. The unsigned char matters: a
    // negative char would print as ffffffe9 instead of e9.
    std::snprintf(hex, sizeof hex, " %02x", c);
    args += hex;
  }
  tmux(args);
}

void Tmux::paste(const std::string& bytes) {
  const std::string file = status_file_ + ".paste";
  {
    // The inner scope closes the stream, so the bytes are written out before tmux loads them.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  tmux("load-buffer -b e2e " + quote(file));
  tmux("paste-buffer -p -r -d -b e2e -t 0");
  std::filesystem::remove(file);
}

void Tmux::resize(int cols, int rows) {
  tmux("resize-window -t 0 -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string Tmux::screen() { return tmux("capture-pane -p -t 0"); }

bool Tmux::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool Tmux::alive() { return !std::filesystem::exists(status_file_); }

int Tmux::wait_exit(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::string s = slurp(status_file_);
    // echo ends the number with a newline; until that is there, the file may exist but be empty.
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int Tmux::pid() {
  // The pane runs sh; the program is its child.
  std::string shpid = tmux("display-message -p -t 0 '#{pane_pid}'");
  std::string child = capture("pgrep -P " + std::to_string(std::atoi(shpid.c_str())) + " | head -n 1");
  return std::atoi(child.c_str());
}

}  // namespace e2e
