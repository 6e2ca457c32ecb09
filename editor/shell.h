// Running the command processor for the shell escapes and system commands of
// the reader and the editor, and the working directory around them.
#pragma once

#include <string>

namespace tumek {

std::string current_dir();
// Changes to `dir`; a directory that went away leaves us where we are.
void change_dir(const std::string& dir);
// COMSPEC, else the user's shell, else /bin/sh.
std::string command_processor();
// Runs the command processor, interactively (null) or with one command line,
// and waits for it; its exit status, or -1 when it could not be run.
int run_command_processor(const std::string* command_line);

}  // namespace tumek
