// Case-insensitive lookup of paths that do not exist as written.
#include "core/pathcase.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace tumek {

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The one entry of `dir` that equals `name` ignoring case; none when there
// is no such entry or more than one (guessing could pick another area's
// directory).
std::optional<std::string> only_entry_ignoring_case(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> found;
  bool ambiguous = false;
  while (const struct dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() != name.size() || ::strncasecmp(e->d_name, name.data(), name.size()) != 0) continue;
    if (found) ambiguous = true;
    found = std::string(entry);
  }
  ::closedir(d);
  if (ambiguous) return std::nullopt;
  return found;
}

}  // namespace

std::string existing_path_ignoring_case(std::string_view path) {
  const std::string written(path);
  if (path.empty() || exists(written)) return written;
  std::string found;
  bool first = true;
  for (std::string_view part : components(path)) {
    if (!first) found += '/';
    first = false;
    if (part.empty() || part == "." || part == "..") {
      found += part;
      continue;
    }
    const std::string dir = found;
    found += part;
    if (exists(found)) continue;
    const std::optional<std::string> entry = only_entry_ignoring_case(dir, part);
    if (!entry) return written;
    found.resize(dir.size());
    found += *entry;
  }
  return found;
}

}  // namespace tumek
