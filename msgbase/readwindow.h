// A piece of a base file read in one go, trusted while the file's stamp
// says it is unchanged; shared by the bases that read files of records.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "msgbase/fileio.h"

namespace tumek {

// What tells that another program changed a file since it was read.
struct FileStamp {
  off_t size = -1;
  ino_t inode = 0;
  timespec mtime{};

  bool operator==(const FileStamp& o) const {
    return size == o.size && inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

inline FileStamp stamp_of(const struct stat& st) {
  return FileStamp{.size = st.st_size, .inode = st.st_ino, .mtime = st.st_mtim};
}

inline FileStamp stamp_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return stamp_of(st);
}

// File times tick coarsely (a few milliseconds here, seconds elsewhere): a
// file changed this shortly before it was read may change again without its
// stamp showing it.
constexpr time_t kStampSettleSeconds = 2;

inline bool changed_lately(const FileStamp& s) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - s.mtime.tv_sec <= kStampSettleSeconds;
}

// A piece of a file read in one go, so that reading a base from front to
// back (or back to front) costs a read per window, not one per record.
class ReadWindow {
 public:
  // `len` bytes at `offset`, fewer where the file ends. `reuse` false reads
  // them afresh, as a change under the lock must.
  std::string_view get(int fd, off_t offset, size_t len, bool reuse) {
    if (!reuse || !holds(offset, len)) fill(fd, offset, len);
    const size_t skip = static_cast<size_t>(offset - at_);
    if (skip >= data_.size()) return {};
    return std::string_view(data_).substr(skip, len);
  }
  // Forgets the window when its file changed since it was read, or may
  // have.
  void check(int fd) {
    if (filled_ && (unsettled_ || !(stamp_of(fd) == stamp_))) drop();
  }
  void drop() {
    data_.clear();
    filled_ = false;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  // A window that ended short ends at the end of the file, so it holds
  // whatever of the file lies inside it.
  bool holds(off_t offset, size_t len) const {
    if (!filled_ || offset < at_) return false;
    const auto end = static_cast<uint64_t>(offset - at_) + len;
    return end <= data_.size() || (short_ && static_cast<uint64_t>(offset - at_) <= data_.size());
  }
  void fill(int fd, off_t offset, size_t len) {
    size_t size = std::max(len, kBlock);
    // Reading backwards, the window ends at the record.
    off_t start = offset;
    if (filled_ && offset < at_) start = std::max<off_t>(0, offset + static_cast<off_t>(len) - static_cast<off_t>(size));
    stamp_ = stamp_of(fd);
    unsettled_ = changed_lately(stamp_);
    // No more than the file holds: a damaged length claims no memory.
    const auto room = static_cast<uint64_t>(std::max<off_t>(stamp_.size - start, 0));
    const bool to_end = size >= room;
    size = static_cast<size_t>(std::min<uint64_t>(size, room));
    data_.resize(size);
    const size_t least = std::min(static_cast<size_t>(offset - start) + len, size);
    data_.resize(read_at_least(fd, data_.data(), size, least, start));
    at_ = start;
    short_ = to_end || data_.size() < size;
    filled_ = true;
  }

  std::string data_;
  off_t at_ = 0;
  bool filled_ = false;
  bool short_ = false;
  bool unsettled_ = false;
  FileStamp stamp_;
};

// What the scan of all areas reads of each base (a header, an index
// record or two), kept per file and trusted while the file's stamp says it
// is unchanged, so that scanning again costs a stat per file, not an open
// and a read. What was read while the file may still have been changing is
// never trusted.
class StampedReads {
 public:
  // The bytes `read` takes from the file at `path` (opened to read, not
  // blocking) for `key`: what the base wants to know of the file, such as
  // the message count the index records were read for. nullopt when the
  // file cannot be opened or `read` gives nothing.
  template <class Read>
  std::optional<std::string> get(const std::string& path, std::string_view key, Read read) {
    // A file read before is looked at first; one never read is read at once.
    auto it = kept_.find(path);
    if (it != kept_.end()) {
      struct stat st {};
      if (!it->second.unsettled && it->second.key == key && ::stat(path.c_str(), &st) == 0 &&
          it->second.stamp == stamp_of(st))
        return it->second.bytes;
      kept_.erase(it);
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    // The stamp before the read: a change during the read shows at the next
    // look.
    const FileStamp stamp = stamp_of(fd.get());
    std::optional<std::string> bytes = read(fd.get());
    if (!bytes) return std::nullopt;
    kept_[path] = Kept{.stamp = stamp, .unsettled = changed_lately(stamp), .key = std::string(key), .bytes = *bytes};
    return bytes;
  }
  void clear() { kept_.clear(); }

 private:
  struct Kept {
    FileStamp stamp;
    bool unsettled = false;
    std::string key;
    std::string bytes;
  };
  std::unordered_map<std::string, Kept> kept_;
};

}  // namespace tumek
