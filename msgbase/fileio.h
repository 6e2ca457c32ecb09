// File handles and little-endian fields shared by the two bases. Every write
// reports whether all its bytes reached the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tumek {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the handle; false when close reported a failure (lost data).
  bool reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Why the last write to a base failed, for the message that tells the user:
// the error number of the failing call (0 when not known), or that another
// program holds the base's lock and, where the lock can tell, its process.
struct WriteFailure {
  int error = 0;
  bool locked = false;
  pid_t lock_holder = 0;
};
// Noted by the writes below and by the bases' own opens and locks; the
// bases hand it on through their operations table (WriteError), which
// takes it and forgets it.
void NoteWriteFailure(int error, bool locked = false, pid_t lock_holder = 0);
WriteFailure TakeWriteFailure();
// The process holding a lock of `type` on the bytes from `start` on
// (`length` of them) of the open file, as F_GETLK reports it; 0 when none
// or unknown.
pid_t LockHolder(int fd, short type, off_t start, off_t length);

// While a base waits for another program's lock: `begin` once it has to
// wait (the user is told), `keep_waiting` at every step (false: the user
// gave up), `end` when the wait is over. Empty slots: the wait is silent
// and lasts its full time. The screen fills them at start-up.
struct LockWaitSeams {
  void (*begin)() = nullptr;
  bool (*keep_waiting)() = nullptr;
  void (*end)() = nullptr;
};
extern LockWaitSeams lock_wait_seams;

// One wait for a lock: Step at every pause (false when the user gave up);
// the notice goes when the object does.
class LockWait {
 public:
  LockWait() = default;
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  ~LockWait();
  bool Step();

 private:
  bool begun_ = false;
};

// Reads up to `size` bytes at `offset`, retrying short reads; gives the
// number read (0 at end of file or on error).
size_t read_at(int fd, void* buf, size_t size, off_t offset);
// Reads up to `size` bytes at `offset`, retrying short reads only until
// `least` bytes are in; gives the number read. One call usually suffices,
// where read_at needs a second to see the end of a short file.
size_t read_at_least(int fd, void* buf, size_t size, size_t least, off_t offset);
// Writes all bytes at `offset`; false on any failure or short write.
bool write_at(int fd, const void* buf, size_t size, off_t offset);
// Size of an open file, -1 on error.
off_t file_size(int fd);
// Writes, at `offset`, only the runs of bytes where `now` differs from
// `old` (both `size` long): a change in place leaves every other byte of
// the file as another program wrote it. False on any failed write.
bool write_changed(int fd, const uint8_t* old, const uint8_t* now, size_t size, off_t offset);

// Opens `path` without waiting (a named pipe or a device never blocks the
// program) and keeps it only when it is a regular file; otherwise -1 with
// errno set (EINVAL for what is not a regular file). `flags` add to
// O_NONBLOCK | O_CLOEXEC; blocking reads and writes are put back.
int open_regular(const std::string& path, int flags, mode_t mode = 0644);
// A base file opened for reading and writing, or for reading alone (and
// `writable` cleared) where writing is not allowed; -1 as open_regular.
int open_rw_or_ro(const std::string& path, bool& writable);
// True when `path` names something that is not a regular file (a directory,
// a pipe, a device); false when it is a regular file or does not exist.
bool is_irregular(const std::string& path);
// Writes `bytes` as the whole new content of `path`: into a temporary file
// beside it, synced, then renamed over it, so that a full disk or a crash
// leaves the old file whole. A symbolic link is written through to its
// target. False, with the old file untouched, when anything fails.
bool replace_file(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// The write lock tossers take on the first byte of a base file (fcntl, so
// that it reaches programs on other machines over NFS too). Retries every
// 50 ms for up to `wait_ms`; `busy` when another program kept it that long,
// `failed` (errno set) when the lock cannot be taken at all.
enum class LockResult { locked, busy, failed };
LockResult lock_first_byte(int fd, int wait_ms);
void unlock_first_byte(int fd);

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Text of a fixed zero-terminated field: up to the first zero byte.
std::string fixed_text(const uint8_t* p, size_t width);
// Copies at most `width` bytes of text into the field and zero-fills the rest.
void put_fixed_text(uint8_t* p, size_t width, std::optional<std::string_view> text);

}  // namespace tumek
