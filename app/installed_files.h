// Files installed beside the program: the compiled help lives in
// share/tumek next to the bin directory that holds the program, wherever
// that tree was installed or moved to (and the build tree is laid out the
// same way).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tumek {

// "<prefix>/share/tumek/tumek.hlp" for a program at "<prefix>/<dir>/tumek";
// absent when the path has no directory above the program's own.
std::optional<std::string> help_file_beside(std::string_view program_path);
// The installed help file of the running program, when it is a regular file.
std::optional<std::string> installed_help_file();

}  // namespace tumek
