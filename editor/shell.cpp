// The command processor as the shell escapes and system commands run it.
#include "editor/shell.h"

#include <unistd.h>

#include <cstdlib>

#include "config/settings.h"
#include "core/childproc.h"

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
  if (command_line == nullptr) return run_and_wait({shell});
  return run_and_wait({shell, "-c", *command_line});
}

}  // namespace tumek
