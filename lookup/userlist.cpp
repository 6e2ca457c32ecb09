// The binary search over a sorted user list.
#include "lookup/userlist.h"

#include <memory>
#include <optional>

#include "config/area.h"
#include "config/settings.h"
#include "core/strextra.h"

namespace tumek {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One line of at most kUserListLineMax characters, line end included.
std::optional<std::string> read_line(std::FILE* f) {
  char buf[kUserListLineMax + 1];
  // fgets keeps the line end, so the size of the first line is the full distance between records.
  // The extra byte in the buffer is for the terminator.
  if (!std::fgets(buf, sizeof buf, f)) return std::nullopt;
  return std::string(buf);
}

// The padding after the address has to go first, or the last blank would be the one at the end of
// the line. A line without a blank is taken as an address whole.
NetAddress address_of_line(std::string line) {
  striptwhite(line);
  const size_t blank = line.find_last_of(" \t");
  return parsenode(blank == std::string::npos ? std::string_view(line) : std::string_view(line).substr(blank + 1));
}

}  // namespace

NetAddress own_area_address() {
  // The index is checked against the list before CurArea() is used. With no usable area the first
  // alias answers, and with no alias an empty address.
  if (!arealist.empty() && switch_vars.current_area >= 0 &&
      static_cast<size_t>(switch_vars.current_area) < arealist.size())
    return CurArea().addr;
  return alias.empty() ? NetAddress{} : alias[0];
}

std::string makeReverse(std::string_view name) {
  const size_t blank = name.rfind(' ');
  if (blank == std::string_view::npos) return std::string(name);
  return std::string(name.substr(blank + 1)) + ", " + std::string(name.substr(0, blank));
}

long filelength(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(file);
  // Puts the position back, so measuring does not disturb a reader of the same stream.
  std::fseek(file, here, SEEK_SET);
  return length < 0 ? 0 : length;
}

NetAddress lookup(std::string_view name, const std::string& path) {
  NetAddress fallback = own_area_address();
  fallback.flags |= NetAddress::fake;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return fallback;
  const std::string key = to_lower(makeReverse(name));
  const std::optional<std::string> first = read_line(f.get());
  if (!first || first->empty()) return fallback;
  const long record_length = static_cast<long>(first->size());
  // The division leaves out an incomplete last line.
  const long records = filelength(f.get()) / record_length;
  // high starts one past the last record, as the lists have always been
  // searched; reading there fails and ends the search as not found.
  long low = 0, high = records;
  while (low <= high) {
    // With five records the first probe is record 2. If that sorts after the key, high becomes 1
    // and record 0 is next.
    const long middle = low + (high - low) / 2;
    if (std::fseek(f.get(), middle * record_length, SEEK_SET) != 0) return fallback;
    std::optional<std::string> record = read_line(f.get());
    if (!record) return fallback;
    // Only as many characters as the key has are compared, so the padding and the address in the
    // record play no part.
    const int c = strncmpi(*record, key, key.size());
    if (c > 0) {
      high = middle - 1;
    } else if (c < 0) {
      low = middle + 1;
    } else {
      return address_of_line(std::move(*record));
    }
  }
  return fallback;
}

}  // namespace tumek
