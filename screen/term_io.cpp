// The standard-input seam: non-blocking reads, poll to wait, write(2) to
// standard output, and the raw keyboard mode.
#include "screen/term_io.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tumek {
namespace {

class PosixTermIO : public TermIO {
 public:
  int Read(uint8_t* buf, int max) override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r <= 0) return 0;
    ssize_t n = read(STDIN_FILENO, buf, size_t(max));
    if (n > 0) return int(n);
    if (n == 0) return -1;
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  }
  bool Wait(int timeout_ms) override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    return r > 0;
  }
  void Write(std::string_view bytes) override {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = write(STDOUT_FILENO, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      p += n;
      left -= size_t(n);
    }
  }
  bool EnterRaw() override {
    // Opened twice without a close: the settings to put back are still the
    // ones found the first time, not the raw ones.
    if (!have_saved_) {
      if (tcgetattr(STDIN_FILENO, &saved_) != 0) return false;
      have_saved_ = true;
    }
    termios raw = saved_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    // Ctrl-S, Ctrl-Q, Ctrl-C and Ctrl-\ are keys here: flow control would
    // freeze the screen, and the two signal keys would end the program
    // without saving the user's place. Ctrl-Z still stops it; the terminal
    // is given back meanwhile.
    raw.c_iflag &= ~tcflag_t(IXON);
    // Line ends arrive as sent: a pasted CR LF is one line break, not two
    // (Enter is 13 either way).
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  void LeaveRaw() override {
    if (have_saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    have_saved_ = false;
  }
  bool Size(int* cols, int* rows) override {
    winsize ws{};
    for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
      if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *cols = ws.ws_col;
        *rows = ws.ws_row;
        return true;
      }
    }
    return false;
  }

 private:
  termios saved_{};
  bool have_saved_ = false;
};

PosixTermIO posix_io;
TermIO* current_io = &posix_io;

}  // namespace

TermIO& GetTermIO() { return *current_io; }
void SetTermIO(TermIO* io) { current_io = io ? io : &posix_io; }

int FakeTermIO::Read(uint8_t* buf, int max) {
  if (input.empty()) return eof ? -1 : 0;
  size_t n = std::min({input.size(), chunk, size_t(max)});
  std::memcpy(buf, input.data(), n);
  input.erase(0, n);
  return int(n);
}

bool FakeTermIO::Wait(int timeout_ms) {
  if (!input.empty() || eof) return true;
  if (timeout_ms < 0) {
    // A test that waits for a key it never typed would hang here.
    std::fputs("FakeTermIO: waiting for input that the test never gives\n", stderr);
    std::abort();
  }
  ++waits;
  return false;
}

}  // namespace tumek
