// The command processor as the editor's shell escape and system command run it.
#include "editor/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "config/settings.h"

namespace tumek {

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void change_dir(const std::string& dir) {
  if (!dir.empty() && chdir(dir.c_str()) != 0) {
    // The directory went away; staying where we are is all we can do.
  }
}

std::string command_processor() {
  if (string_vars.comspec && !string_vars.comspec->empty()) return *string_vars.comspec;
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && *shell != '\0') return shell;
  return "/bin/sh";
}

int run_command_processor(const std::string* command_line) {
  const std::string shell = command_processor();
  // The child gets the keyboard's interrupts; we wait for it undisturbed.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    if (command_line != nullptr) {
      execl(shell.c_str(), shell.c_str(), "-c", command_line->c_str(), static_cast<char*>(nullptr));
    } else {
      execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = -1;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace tumek
