// Recovery files: where they go and how they are made.
#include "msgtext/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "config/settings.h"

namespace tumek {
namespace {

constexpr std::string_view kPrefix = "tumek-recovered-";
constexpr std::string_view kSuffix = ".txt";

std::string absolute_env(const char* name) {
  // The slash test also turns away an empty value, since value[0] is then the terminating zero;
  // callers see unset, empty and relative alike as an empty string.
  const char* value = std::getenv(name);
  // A relative XDG path is to be ignored; a relative HOME means nothing.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Makes `dir` and the folders above it that are missing, each mode 0700.
bool make_dirs(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = dir.find_last_of('/');
  // mkdir makes one level only, so the parents come first. The test slash > 0 ends the recursion
  // at a folder directly under the root.
  if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash))) return false;
  // EEXIST counts as success because another process may have made the folder since the stat
  // above.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop could spin without progress.
    if (w <= 0) return false;
    bytes.remove_prefix(size_t(w));
  }
  return true;
}

bool is_recovery_name(std::string_view name) {
  // The strict comparison asks for at least one character between the two parts: 16 + 4 = 20, so a
  // name needs 21 or more. That character need not be a digit.
  return name.size() > kPrefix.size() + kSuffix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
         name.substr(name.size() - kSuffix.size()) == kSuffix;
}

}  // namespace

std::string RecoveryDir() {
  if (string_vars.swap_path && !string_vars.swap_path->empty()) return *string_vars.swap_path;
  if (std::string state = absolute_env("XDG_STATE_HOME"); !state.empty()) return state + "/tumek";
  if (std::string home = absolute_env("HOME"); !home.empty()) return home + "/.local/state/tumek";
  return {};
}

std::string RecoveryText(const TextLine* first) {
  std::string text;
  for (const TextLine* line = first; line != nullptr; line = line->next) {
    text += line->text;
    // A soft line gets its line feed here: "one two" followed by "three\n" gives "one
    // two\nthree\n".
    if (text.empty() || text.back() != '\n') text += '\n';
  }
  return text;
}

std::string SaveRecoveryText(std::string_view text, const std::string& dir) {
  if (dir.empty() || !make_dirs(dir)) return {};
  for (int n = 1; n < 10000; ++n) {
    const std::string path = dir + "/" + std::string(kPrefix) + std::to_string(n) + std::string(kSuffix);
    // O_EXCL: an earlier recovery file, or anything else of that name (a
    // link planted by someone else), is never replaced or followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name is worth another number; other errors end the search at once.
      if (errno == EEXIST) continue;
      return {};
    }
    const bool written = write_all(fd, text);
    // close stands first so that the descriptor is released even after a failed write; it can also
    // report a late write error.
    if (::close(fd) != 0 || !written) {
      ::unlink(path.c_str());
      return {};
    }
    return path;
  }
  return {};
}

std::string SaveRecoveryText(std::string_view text) { return SaveRecoveryText(text, RecoveryDir()); }

std::vector<std::string> FindRecoveryFiles() {
  std::vector<std::string> found;
  const std::string dir = RecoveryDir();
  if (dir.empty()) return found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (is_recovery_name(entry.path().filename().string()) && entry.is_regular_file(ec))
      found.push_back(entry.path().string());
  }
  // The order is that of strings, not numbers: tumek-recovered-10.txt comes before
  // tumek-recovered-2.txt.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tumek
