// Turns the bytes a terminal sends for its keys into PC key codes (an
// ordinary key is its character code, an extended key its scan code times
// 256). The decoder is pure: bytes go in through Add, the passing of time
// through Timeout, and decoded key codes come out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// Key codes the program names (scan code shifted left by 8).
enum KeyCode : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyShiftTab = 0x0F00,
  kKeyHome = 0x4700,
  kKeyUp = 0x4800,
  kKeyPgUp = 0x4900,
  kKeyLeft = 0x4B00,
  kKeyRight = 0x4D00,
  kKeyEnd = 0x4F00,
  kKeyDown = 0x5000,
  kKeyPgDn = 0x5100,
  kKeyIns = 0x5200,
  kKeyDel = 0x5300,
  kKeyF1 = 0x3B00,
  kKeyF10 = 0x4400,
  kKeyShiftF1 = 0x5400,
  kKeyCtrlF1 = 0x5E00,
  kKeyAltF1 = 0x6800,
  kKeyCtrlLeft = 0x7300,
  kKeyCtrlRight = 0x7400,
  kKeyAltX = 0x2D00,
};

// Mouse codes as the program's hot spots, menus and lists take them.
enum MouseCode : int {
  kMouseRight = 248,   // right button pressed
  kMouseClick = 249,   // left button released
  kMousePress = 251,   // left button pressed
  kMouseHold = 252,    // left button still down
  kMouseDouble = 253,  // second press of a double click
  kMouseMiddle = 254,  // middle button pressed
  kMouseDrag = 255,    // moved with the left button down
};

// A mouse report travels among the key codes as one int: bit 30 set, the
// mouse code in bits 20 to 27, the row in bits 10 to 19 and the column in
// bits 0 to 9 (both from 0, at most 1023).
constexpr int kMouseFlag = 1 << 30;
constexpr int kMouseMaxPos = 1023;
constexpr int MouseKey(int code, int col, int row) { return kMouseFlag | code << 20 | row << 10 | col; }
constexpr bool IsMouseKey(int key) { return (key & kMouseFlag) != 0; }
constexpr int MouseKeyCode(int key) { return (key >> 20) & 0xFF; }
constexpr int MouseKeyRow(int key) { return (key >> 10) & 0x3FF; }
constexpr int MouseKeyCol(int key) { return key & 0x3FF; }

// A typed character that is not ASCII: kKeyChar plus its code point, apart
// from the ordinary keys (ASCII and control codes) and the extended keys
// (low byte 0), and below the mouse reports. Key tables indexed by the low
// byte never see one.
constexpr int kKeyChar = 0x1000000;
constexpr bool IsCharKey(int code) { return code >= kKeyChar && code <= kKeyChar + 0x10FFFF; }
constexpr char32_t KeyChar(int code) { return char32_t(code - kKeyChar); }
constexpr int CharKey(char32_t ch) { return kKeyChar + int(ch); }

// A line end inside a paste: a line break where text is written, and no
// key anywhere else (a pasted line end never answers a question). Apart
// from the character keys, with its low 16 bits clear so that no key table
// indexed by a byte of the code sees it.
constexpr int kKeyPastedBreak = 0x1200000;

// Time after a lone Escape byte before it counts as the Escape key.
constexpr int kEscapeWaitMs = 30;

class KeyDecoder {
 public:
  // Feeds one byte; the keys it completes are appended to `out`.
  void Add(uint8_t byte, std::vector<int>& out);
  // No byte came within the escape wait: a pending Escape (or Escape and a
  // byte that might still have begun a sequence) is decided now.
  void Timeout(std::vector<int>& out);
  // True while bytes of an unfinished sequence are held that the escape wait
  // decides. Inside a paste nothing is decided by time: the terminal ends
  // every paste with its end marker.
  bool Pending() const { return !pasting_ && state_ != State::kGround; }
  // True between the paste markers (ESC [ 200 ~ and ESC [ 201 ~). The bytes
  // of a paste are text: characters as typed, a line end (CR, LF or CR LF)
  // as kKeyPastedBreak, a tab as a blank; every other control byte,
  // Escape included, is dropped, so nothing pasted acts as a command.
  bool Pasting() const { return pasting_; }
  // In a UTF-8 terminal a typed character arrives as UTF-8; elsewhere as
  // one byte of the terminal's set, whose bytes from 80 hex on are the
  // characters of `high` (0 for none; CP437 until set). Either way a
  // character beyond ASCII is handed on as CharKey (a control character
  // gives no key).
  void SetUtf8(bool on) { utf8_ = on; }
  void SetHighBytes(const std::array<char32_t, 128>& high) { high_ = high; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxF, kUtf8 };
  void AddGround(uint8_t byte, std::vector<int>& out);
  void AddPasted(uint8_t byte, std::vector<int>& out);
  void AddPastedText(uint8_t byte, std::vector<int>& out);
  void AddUtf8(uint8_t byte, std::vector<int>& out);
  void Finish(std::vector<int>& out);
  void Reset();

  State state_ = State::kGround;
  std::string seq_;        // bytes of the sequence after its introducer
  bool overlong_ = false;  // too long to be a key: consumed and dropped
  bool utf8_ = false;
  std::array<char32_t, 128> high_ = Cp437High();
  static std::array<char32_t, 128> Cp437High();
  int utf8_need_ = 0;      // continuation bytes still to come
  char32_t utf8_cp_ = 0;
  bool pasting_ = false;
  bool paste_cr_ = false;   // the last pasted byte was CR: an LF after it adds no break
  std::string paste_end_;   // bytes that may be the start of the end marker
};

// Decodes an SGR mouse report ("[<b;col;row" and "M" for a press or motion,
// "m" for a release, after the Escape): a mouse key, a plain Up or Down for
// the wheel, or 0 for what the program does not use.
int DecodeSgrMouse(std::string_view seq);

// Decodes a whole byte string, then lets the escape wait pass (for tests and
// for callers that have all bytes at hand).
std::vector<int> DecodeKeys(const std::string& bytes, bool utf8 = false);

}  // namespace tumek
