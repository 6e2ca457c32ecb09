// The seam between the terminal driver and the outside world: where key
// bytes come from, how the driver waits for them, where output goes, and
// the terminal mode. The real one works on standard input and output; tests
// put a fake in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tumek {

class TermIO {
 public:
  virtual ~TermIO() = default;
  // Reads what is available without blocking: the count of bytes read, 0 if
  // none is ready, -1 at end of input (the terminal is gone).
  virtual int Read(uint8_t* buf, int max) = 0;
  // Waits until input is ready or `timeout_ms` passes (-1: no limit).
  virtual bool Wait(int timeout_ms) = 0;
  virtual void Write(std::string_view bytes) = 0;
  // Raw keyboard mode on; false if the input is not a terminal.
  virtual bool EnterRaw() = 0;
  // Puts back the mode found by EnterRaw.
  virtual void LeaveRaw() = 0;
  // The terminal's size in cells; false when it cannot tell.
  virtual bool Size(int* cols, int* rows) = 0;
};

// The seam in use (the standard-input one unless SetTermIO replaced it).
TermIO& GetTermIO();
// Replaces the seam; null brings back the standard one. The object must
// outlive its use.
void SetTermIO(TermIO* io);

// A seam for tests: input from a string, output collected.
class FakeTermIO : public TermIO {
 public:
  int Read(uint8_t* buf, int max) override;
  bool Wait(int timeout_ms) override;
  void Write(std::string_view bytes) override {
    output += bytes;
    ++writes;
  }
  bool EnterRaw() override { return raw = true; }
  void LeaveRaw() override { raw = false; }
  bool Size(int* c, int* r) override {
    *c = cols;
    *r = rows;
    return true;
  }

  std::string input;   // bytes still to be read
  size_t chunk = 64;   // at most this many bytes per Read
  bool eof = false;    // Read reports end of input once `input` is used up
  std::string output;  // everything written
  bool raw = false;
  int waits = 0;       // Wait calls that found no input
  int writes = 0;      // Write calls
  int cols = 80, rows = 24;  // the size Size reports
};

}  // namespace tumek
