// Locating the installed help file from the program's own path.
#include "app/installed_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tumek {

namespace {

// The directory part of `path`, without the trailing slash; absent when
// there is none.
std::optional<std::string_view> parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return path.substr(0, slash);
}

// The program's own path as the kernel knows it: neither the current
// directory nor $PATH change it, and symbolic links to the program are
// already resolved.
std::optional<std::string> program_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> help_file_beside(std::string_view program_path) {
  const auto bin = parent_of(program_path);
  if (!bin) return std::nullopt;
  const auto prefix = parent_of(*bin);
  if (!prefix) return std::nullopt;
  return std::string(*prefix) + "/share/tumek/tumek.hlp";
}

std::optional<std::string> installed_help_file() {
  const auto self = program_path();
  if (!self) return std::nullopt;
  auto help = help_file_beside(*self);
  if (!help || !regular_file(*help)) return std::nullopt;
  return help;
}

}  // namespace tumek
