// File helpers of the message bases.
#include "msgbase/fileio.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace tumek {

bool UniqueFd::reset(int fd) {
  bool ok = true;
  if (fd_ >= 0) ok = ::close(fd_) == 0;
  fd_ = fd;
  return ok;
}

size_t read_at_least(int fd, void* buf, size_t size, size_t least, off_t offset) {
  auto* p = static_cast<uint8_t*>(buf);
  least = std::min(least, size);
  size_t done = 0;
  while (done < least || (done == 0 && size > 0)) {
    ssize_t n = ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t read_at(int fd, void* buf, size_t size, off_t offset) { return read_at_least(fd, buf, size, size, offset); }

namespace {
WriteFailure last_write_failure;
}  // namespace

LockWaitSeams lock_wait_seams;

bool LockWait::Step() {
  if (!begun_) {
    begun_ = true;
    if (lock_wait_seams.begin) lock_wait_seams.begin();
  }
  return lock_wait_seams.keep_waiting == nullptr || lock_wait_seams.keep_waiting();
}

LockWait::~LockWait() {
  if (begun_ && lock_wait_seams.end) lock_wait_seams.end();
}

void NoteWriteFailure(int error, bool locked, pid_t lock_holder) {
  last_write_failure = {error, locked, lock_holder};
}

WriteFailure TakeWriteFailure() { return std::exchange(last_write_failure, WriteFailure{}); }

pid_t LockHolder(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return 0;
  return fl.l_pid;
}

bool write_at(int fd, const void* buf, size_t size, off_t offset) {
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing without an error is a full device.
      NoteWriteFailure(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

off_t file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool write_changed(int fd, const uint8_t* old, const uint8_t* now, size_t size, off_t offset) {
  size_t i = 0;
  while (i < size) {
    if (old[i] == now[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < size && old[end] != now[end]) ++end;
    if (!write_at(fd, now + i, end - i, offset + static_cast<off_t>(i))) return false;
    i = end;
  }
  return true;
}

int open_regular(const std::string& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK kept the open from waiting on a FIFO. On a regular file
  // opened for reading it changes nothing (reads of regular files wait for
  // the disk either way), so it is cleared only where the file is written.
  // The status flags are the ones asked for, so no F_GETFL is needed first
  // (F_SETFL changes only O_APPEND, O_ASYNC, O_DIRECT, O_NOATIME and
  // O_NONBLOCK). Reading many small files (a *.msg area) is mostly these
  // calls.
  if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int open_rw_or_ro(const std::string& path, bool& writable) {
  int fd = open_regular(path, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = open_regular(path, O_RDONLY);
  }
  return fd;
}

bool is_irregular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {

// The file a write of `path` replaces: the target of a symbolic link, so
// that the link stays a link.
std::string replaced_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view bytes, mode_t mode) {
  if (is_irregular(path)) {
    errno = EISDIR;
    return false;
  }
  const std::string target = replaced_file(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  UniqueFd file(fd);
  bool ok = ::fchmod(fd, mode) == 0 && write_at(fd, bytes.data(), bytes.size(), 0) && ::fsync(fd) == 0;
  ok = file.reset() && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

std::string fixed_text(const uint8_t* p, size_t width) {
  const void* zero = std::memchr(p, 0, width);
  size_t len = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : width;
  return std::string(reinterpret_cast<const char*>(p), len);
}

void put_fixed_text(uint8_t* p, size_t width, std::optional<std::string_view> text) {
  std::memset(p, 0, width);
  if (!text) return;
  std::memcpy(p, text->data(), std::min(width, text->size()));
}

namespace {

constexpr int kLockStepMs = 50;

bool set_first_byte_lock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return ::fcntl(fd, F_SETLK, &fl) == 0;
}

}  // namespace

LockResult lock_first_byte(int fd, int wait_ms) {
  LockWait wait;
  for (int waited = 0;; waited += kLockStepMs) {
    if (set_first_byte_lock(fd, F_WRLCK)) return LockResult::locked;
    if (errno != EACCES && errno != EAGAIN) return LockResult::failed;
    if (waited >= wait_ms || !wait.Step()) {
      NoteWriteFailure(0, true, LockHolder(fd, F_WRLCK, 0, 1));
      return LockResult::busy;
    }
    ::usleep(kLockStepMs * 1000);
  }
}

void unlock_first_byte(int fd) { set_first_byte_lock(fd, F_UNLCK); }

}  // namespace tumek
