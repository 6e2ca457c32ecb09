// File helpers of the message bases.
#include "msgbase/fileio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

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

bool write_at(int fd, const void* buf, size_t size, off_t offset) {
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

off_t file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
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

}  // namespace tumek
