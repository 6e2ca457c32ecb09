// Key decoding: the only code that knows how terminals encode their keys.
// Known sequences are table entries; a sequence is read to its final byte
// before it is looked up, so an unknown one is dropped whole.
#include "screen/keydecode.h"

#include "screen/cp437.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace tumek {
namespace {

// Modifier bits as terminals report them (parameter value minus one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// The PC codes of one key, plain and with each modifier; 0 = same as plain.
struct KeyVariants {
  int plain, shift, ctrl, alt;
};

enum Key {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBackTab, kPadEnter,
};

constexpr KeyVariants kKeys[] = {
    {0x4800, 0, 0x8D00, 0x9800},
    {0x5000, 0, 0x9100, 0xA000},
    {0x4D00, 0, 0x7400, 0x9D00},
    {0x4B00, 0, 0x7300, 0x9B00},
    {0x4700, 0, 0x7700, 0x9700},
    {0x4F00, 0, 0x7500, 0x9F00},
    {0x5200, 0, 0x9200, 0xA200},
    {0x5300, 0, 0x9300, 0xA300},
    {0x4900, 0, 0x8400, 0x9900},
    {0x5100, 0, 0x7600, 0xA100},
    {0x3B00, 0x5400, 0x5E00, 0x6800},
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
    {0x0F00, 0, 0, 0},
    {13, 0, 0, 0},
};
static_assert(std::size(kKeys) == kPadEnter + 1, "one row per key, in enum order");

// A sequence without its leading Escape, with the key and the modifiers it
// carries by itself (rxvt encodes some modifiers in the final byte or in
// lower-case letters instead of a parameter).
struct Sequence {
  const char* bytes;
  Key key;
  int mods;
};

constexpr Sequence kSequences[] = {
    // Cursor keys: CSI (normal mode) and SS3 (application mode).
    {"[A", kUp, 0}, {"[B", kDown, 0}, {"[C", kRight, 0}, {"[D", kLeft, 0},
    {"OA", kUp, 0}, {"OB", kDown, 0}, {"OC", kRight, 0}, {"OD", kLeft, 0},
    {"[H", kHome, 0}, {"[F", kEnd, 0}, {"OH", kHome, 0}, {"OF", kEnd, 0},
    // The editing keypad as "~" sequences (VT220, xterm, Linux console, rxvt).
    {"[1~", kHome, 0}, {"[2~", kIns, 0}, {"[3~", kDel, 0}, {"[4~", kEnd, 0},
    {"[5~", kPgUp, 0}, {"[6~", kPgDn, 0}, {"[7~", kHome, 0}, {"[8~", kEnd, 0},
    // Function keys: SS3 P..S (xterm F1-F4), "~" forms, Linux console.
    {"OP", kF1, 0}, {"OQ", kF2, 0}, {"OR", kF3, 0}, {"OS", kF4, 0},
    {"[P", kF1, 0}, {"[Q", kF2, 0}, {"[R", kF3, 0}, {"[S", kF4, 0},
    {"[11~", kF1, 0}, {"[12~", kF2, 0}, {"[13~", kF3, 0}, {"[14~", kF4, 0},
    {"[15~", kF5, 0}, {"[17~", kF6, 0}, {"[18~", kF7, 0}, {"[19~", kF8, 0},
    {"[20~", kF9, 0}, {"[21~", kF10, 0}, {"[23~", kF11, 0}, {"[24~", kF12, 0},
    {"[[A", kF1, 0}, {"[[B", kF2, 0}, {"[[C", kF3, 0}, {"[[D", kF4, 0},
    {"[[E", kF5, 0},
    // rxvt and the Linux console send Shift-F3 to Shift-F10 as F13 to F20.
    {"[25~", kF3, kShift}, {"[26~", kF4, kShift}, {"[28~", kF5, kShift},
    {"[29~", kF6, kShift}, {"[31~", kF7, kShift}, {"[32~", kF8, kShift},
    {"[33~", kF9, kShift}, {"[34~", kF10, kShift},
    // rxvt: shifted cursor keys in lower case, Ctrl cursor keys as SS3.
    {"[a", kUp, kShift}, {"[b", kDown, kShift}, {"[c", kRight, kShift},
    {"[d", kLeft, kShift}, {"Oa", kUp, kCtrl}, {"Ob", kDown, kCtrl},
    {"Oc", kRight, kCtrl}, {"Od", kLeft, kCtrl},
    {"[Z", kBackTab, 0},
    {"OM", kPadEnter, 0},
};

int ApplyModifiers(Key key, int mods) {
  const KeyVariants& v = kKeys[key];
  int code = 0;
  if (mods & kAlt)
    code = v.alt;
  else if (mods & kCtrl)
    code = v.ctrl;
  else if (mods & kShift)
    code = v.shift;
  return code ? code : v.plain;
}

const Sequence* FindSequence(std::string_view bytes) {
  for (const Sequence& s : kSequences)
    if (bytes == s.bytes) return &s;
  return nullptr;
}

// Looks a complete sequence up, first as it is, then with its modifier
// parameter taken out ("[1;5A" as "[A" with Ctrl, "[15;2~" as "[15~" with
// Shift, "O5P" as "OP" with Ctrl, rxvt's "[11^" as "[11~" with Ctrl).
int LookUp(std::string seq) {
  if (const Sequence* s = FindSequence(seq)) return ApplyModifiers(s->key, s->mods);
  int mods = 0;
  char final = seq.back();
  if (seq[0] == '[' && (final == '^' || final == '$' || final == '@')) {
    mods = final == '^' ? kCtrl : final == '$' ? kShift : kCtrl | kShift;
    seq.back() = '~';
  } else {
    std::string_view params(seq.data() + 1, seq.size() - 2);
    size_t semi = params.find(';');
    std::string_view first = params, second;
    if (semi != std::string_view::npos) {
      first = params.substr(0, semi);
      second = params.substr(semi + 1);
    } else if (seq[0] == 'O') {
      second = params, first = {};
    } else {
      return 0;
    }
    if (second.empty() || second.size() > 2 || second.find(';') != std::string_view::npos) return 0;
    int m = 0;
    for (char c : second) m = m * 10 + (c - '0');
    if (m < 1) return 0;
    mods = (m - 1) & (kShift | kAlt | kCtrl);
    std::string base(1, seq[0]);
    if (final == '~') {
      base.append(first);
    } else if (!(first.empty() || first == "1")) {
      return 0;
    }
    base += final;
    seq = base;
  }
  const Sequence* s = FindSequence(seq);
  if (!s && seq.size() == 2 && seq[0] == '[') s = FindSequence(std::string("O") + seq[1]);
  return s ? ApplyModifiers(s->key, s->mods | mods) : 0;
}

// Alt and a key sent as Escape followed by the key: the scan code of the key
// on the PC keyboard, or 0 when the PC has no Alt code for it.
int AltCode(uint8_t byte) {
  static constexpr char kRows[] = "qwertyuiop[]";  // scan 10 hex onwards
  static constexpr char kHome[] = "asdfghjkl;'`";  // scan 1E hex onwards
  static constexpr char kLow[] = "\\zxcvbnm,./";   // scan 2B hex onwards
  uint8_t c = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
  if (c == 0) return 0;
  if (const char* p = std::strchr(kRows, c)) return (0x10 + int(p - kRows)) << 8;
  if (const char* p = std::strchr(kHome, c)) return (0x1E + int(p - kHome)) << 8;
  if (const char* p = std::strchr(kLow, c)) return (0x2B + int(p - kLow)) << 8;
  if (c >= '1' && c <= '9') return (0x78 + (c - '1')) << 8;
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  if (c == 8 || c == 127) return 0x0E00;
  if (c == 13 || c == 10) return 0x1C00;
  if (c == 9) return 0xA500;
  return 0;
}

// An ordinary byte as a key: line feed is Enter, DEL is the Backspace key,
// NUL is no key.
void EmitPlain(uint8_t byte, std::vector<int>& out) {
  if (byte == 0) return;
  if (byte == 10)
    out.push_back(13);
  else if (byte == 127)
    out.push_back(8);
  else
    out.push_back(byte);
}

constexpr size_t kMaxSequence = 24;

constexpr std::string_view kPasteStart = "[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

void KeyDecoder::Reset() {
  state_ = State::kGround;
  seq_.clear();
  overlong_ = false;
  utf8_need_ = 0;
  utf8_cp_ = 0;
}

void KeyDecoder::Finish(std::vector<int>& out) {
  if (!overlong_ && seq_ == kPasteStart) {
    Reset();
    pasting_ = true;
    paste_cr_ = false;
    return;
  }
  if (!overlong_) {
    int code = seq_.compare(0, 2, "[<") == 0 ? DecodeSgrMouse(seq_) : LookUp(seq_);
    if (code) out.push_back(code);
  }
  Reset();
}

std::array<char32_t, 128> KeyDecoder::Cp437High() {
  std::array<char32_t, 128> high{};
  for (int b = 0x80; b <= 0xFF; ++b) high[size_t(b - 0x80)] = Cp437ToUnicode(uint8_t(b));
  return high;
}

namespace {

// A character as a key; none for one that cannot be shown.
void EmitChar(char32_t ch, std::vector<int>& out) {
  if (ch != 0 && CharWidth(ch) >= 0) out.push_back(CharKey(ch));
}

}  // namespace

void KeyDecoder::AddGround(uint8_t byte, std::vector<int>& out) {
  if (byte == 27) {
    state_ = State::kEscape;
  } else if (utf8_ && byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::kUtf8;
    utf8_need_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_cp_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  } else if (byte >= 0x80) {
    EmitChar(high_[byte - 0x80], out);
  } else {
    EmitPlain(byte, out);
  }
}

// Inside a paste only the end marker is a sequence. An Escape that does not
// begin it is dropped; the bytes held after it are pasted text.
void KeyDecoder::AddPasted(uint8_t byte, std::vector<int>& out) {
  if (paste_end_.empty() && byte != 27) {
    AddPastedText(byte, out);
    return;
  }
  paste_end_ += char(byte);
  if (kPasteEnd.substr(0, paste_end_.size()) == paste_end_) {
    if (paste_end_.size() < kPasteEnd.size()) return;
    paste_end_.clear();
    pasting_ = false;
    Reset();  // a character cut off by the marker is dropped
    return;
  }
  const std::string rest = paste_end_.substr(1);
  paste_end_.clear();
  for (char c : rest) AddPasted(uint8_t(c), out);
}

void KeyDecoder::AddPastedText(uint8_t byte, std::vector<int>& out) {
  if (state_ == State::kUtf8) {
    AddUtf8(byte, out);
    return;
  }
  const bool after_cr = paste_cr_;
  paste_cr_ = byte == 13;
  if (byte == 13 || byte == 10) {
    if (!(byte == 10 && after_cr)) out.push_back(kKeyPastedBreak);
  } else if (byte == 9) {
    out.push_back(' ');
  } else if (byte >= 0x20 && byte != 0x7F) {
    AddGround(byte, out);
  }
}

void KeyDecoder::AddUtf8(uint8_t byte, std::vector<int>& out) {
  if ((byte & 0xC0) != 0x80) {
    // Not UTF-8 after all: the broken character is dropped.
    Reset();
    Add(byte, out);
    return;
  }
  utf8_cp_ = (utf8_cp_ << 6) | (byte & 0x3F);
  if (--utf8_need_ == 0) {
    if (utf8_cp_ >= 0x80) EmitChar(utf8_cp_, out);
    Reset();
  }
}

void KeyDecoder::Add(uint8_t byte, std::vector<int>& out) {
  if (pasting_) {
    AddPasted(byte, out);
    return;
  }
  switch (state_) {
    case State::kGround:
      AddGround(byte, out);
      return;
    case State::kUtf8:
      AddUtf8(byte, out);
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        seq_.assign(1, char(byte));
      } else if (byte == 27) {
        out.push_back(27);  // the first of two Escapes; the second waits
      } else if (int alt = AltCode(byte)) {
        out.push_back(alt);
        Reset();
      } else {
        out.push_back(27);
        Reset();
        Add(byte, out);
      }
      return;
    case State::kLinuxF:
      seq_ += char(byte);
      Finish(out);
      return;
    case State::kCsi:
    case State::kSs3:
      break;
  }
  // Inside a CSI or SS3 sequence: parameters and intermediates until a final
  // byte. Anything else breaks the sequence off; it is dropped and the byte
  // starts afresh.
  if (byte == '[' && state_ == State::kCsi && seq_ == "[") {
    seq_ += '[';
    state_ = State::kLinuxF;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
    if (seq_.size() < kMaxSequence)
      seq_ += char(byte);
    else
      overlong_ = true;
    return;
  }
  if ((byte >= 0x40 && byte <= 0x7E) || byte == '$') {
    seq_ += char(byte);
    Finish(out);
    return;
  }
  Reset();
  Add(byte, out);
}

void KeyDecoder::Timeout(std::vector<int>& out) {
  if (pasting_) return;
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
      out.push_back(27);
      break;
    case State::kCsi:
    case State::kSs3:
      // Escape and "[" or "O" alone: Alt with that key.
      if (seq_.size() == 1) out.push_back(AltCode(uint8_t(seq_[0])));
      break;
    case State::kLinuxF:
    case State::kUtf8:
      break;
  }
  Reset();
}

int DecodeSgrMouse(std::string_view seq) {
  if (seq.size() < 4 || seq.substr(0, 2) != "[<") return 0;
  char final = seq.back();
  if (final != 'M' && final != 'm') return 0;
  int value[3] = {0, 0, 0};
  int n = 0;
  bool digits = false;
  for (char c : seq.substr(2, seq.size() - 3)) {
    if (c == ';') {
      if (!digits || ++n > 2) return 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      if (value[n] > 100000) return 0;
      value[n] = value[n] * 10 + (c - '0');
      digits = true;
    } else {
      return 0;
    }
  }
  if (n != 2 || !digits || value[1] < 1 || value[2] < 1) return 0;
  const int b = value[0];
  const int col = std::min(value[1] - 1, kMouseMaxPos);
  const int row = std::min(value[2] - 1, kMouseMaxPos);
  const bool press = final == 'M';
  const int button = b & 3;
  if (b & 128) return 0;  // buttons 8 to 11
  if (b & 64) {           // the wheel: one line per notch
    if (!press || button > 1) return 0;
    return button == 0 ? kKeyUp : kKeyDown;
  }
  if (b & 32) return press && button == 0 ? MouseKey(kMouseDrag, col, row) : 0;
  switch (button) {
    case 0: return MouseKey(press ? kMousePress : kMouseClick, col, row);
    case 1: return press ? MouseKey(kMouseMiddle, col, row) : 0;
    case 2: return press ? MouseKey(kMouseRight, col, row) : 0;
    default: return 0;
  }
}

std::vector<int> DecodeKeys(const std::string& bytes, bool utf8) {
  KeyDecoder d;
  d.SetUtf8(utf8);
  std::vector<int> out;
  for (char c : bytes) d.Add(uint8_t(c), out);
  d.Timeout(out);
  return out;
}

}  // namespace tumek
