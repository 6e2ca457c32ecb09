// Parsing and showing network addresses.
#include "core/netaddr.h"

#include <algorithm>

#include <cctype>
#include <cstdint>

namespace tumek {

namespace {

// Null until a source is registered; default_numbers then starts from an all-zero address.
AddressDefaultSource default_source = nullptr;

constexpr size_t kShowLimit = 79;     // results live in an 80-byte buffer
constexpr size_t kInternetShown = 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads decimal digits at `pos`; no digits read as 0. Clamps instead of
// overflowing so hostile input stays defined.
int32_t read_number(std::string_view text, size_t& pos) {
  int64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    // Clamping after each digit keeps value at or below INT32_MAX before the next multiplication,
    // so the 64-bit product cannot overflow.
    if (value > INT32_MAX) value = INT32_MAX;
    ++pos;
  }
  return static_cast<int32_t>(value);
}

// Takes over zone, net and node only. The point and domain of the default address would be wrong
// for another node, and the flags are set to fidonet whatever the source reports.
NetAddress default_numbers() {
  NetAddress base = default_source ? default_source() : NetAddress{};
  NetAddress out;
  out.zone = base.zone;
  out.net = base.net;
  out.node = base.node;
  out.flags = NetAddress::fidonet;
  return out;
}

std::string cut(std::string text) {
  if (text.size() > kShowLimit) text.resize(kShowLimit);
  return text;
}

// Shortens a path to its last two parts: in "a!b!c!d" the last '!' is at 5 and the one before at
// 3, giving "...!c!d". The test for last == 0 is needed because last - 1 would wrap round and find
// the same '!' again.
std::string bangpath_text(const std::string& path) {
  size_t last = path.rfind('!');
  if (last == std::string::npos) return path;
  size_t before = last == 0 ? std::string::npos : path.rfind('!', last - 1);
  if (before == std::string::npos) return "..." + path;
  return "..." + path.substr(before);
}

// The order of the tests sets the precedence: fake wins outright, then bangpath replaces internet,
// which replaces the FidoNet text.
std::string show(const NetAddress& a, bool with_domain) {
  if (a.has(NetAddress::fake)) return "0:0/0";
  std::string out;
  if (a.has(NetAddress::fidonet)) {
    if (a.zone != 0) out += std::to_string(a.zone) + ":";
    out += std::to_string(a.net) + "/" + std::to_string(a.node);
    if (a.point != 0) out += "." + std::to_string(a.point);
    if (with_domain && a.domain) out += "@" + *a.domain;
  }
  if (a.has(NetAddress::internet)) out = a.domain ? a.domain->substr(0, kInternetShown) : "";
  if (a.has(NetAddress::bangpath)) out = a.domain ? bangpath_text(*a.domain) : "";
  return cut(std::move(out));
}

}  // namespace

void set_address_default_source(AddressDefaultSource source) { default_source = source; }

// Absent text keeps the fidonet flag beside fake, while unreadable text leaves fake alone. Both
// keep the default numbers.
NetAddress parsenode(std::optional<std::string_view> maybe_text) {
  NetAddress addr = default_numbers();
  if (!maybe_text) {
    addr.flags |= NetAddress::fake;
    return addr;
  }
  std::string_view text = *maybe_text;
  size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  if (pos >= text.size() || (!is_digit(text[pos]) && text[pos] != '.')) {
    addr.flags = NetAddress::fake;
    return addr;
  }
  // Zone 0 marks "none written" during the loop, so a typed "0:5/6" also gets the default zone at
  // the end. Net and node need no such mark, as they already hold their defaults.
  const int32_t default_zone = addr.zone;
  addr.zone = 0;
  bool point_next = false;
  if (text[pos] == '.') {
    point_next = true;
    ++pos;
  }
  // The character after a number decides where it goes. "2:250/100.7" stores 2 at ':', 250 at '/',
  // 100 at '.', and 7 as the point at the end. In "250/100x" the x discards 100, and the empty
  // rest then reads as node 0.
  for (;;) {
    int32_t number = read_number(text, pos);
    char after = pos < text.size() ? text[pos] : '\0';
    if (after == ':') {
      addr.zone = number;
    } else if (after == '/') {
      addr.net = number;
    } else if (after == '.') {
      addr.node = number;
      point_next = true;
    } else if (after == '\0' || is_space(after) || after == ')' || after == '@') {
      (point_next ? addr.point : addr.node) = number;
      if (after == '@') {
        size_t start = pos + 1, end = start;
        while (end < text.size() && !is_space(text[end]) && text[end] != ')' && text[end] != '\0') ++end;
        if (end > start) addr.domain = std::string(text.substr(start, end - start));
      }
      break;
    }
    // Any other character drops the number before it and parsing goes on.
    ++pos;
  }
  if (addr.zone == 0) addr.zone = default_zone;
  return addr;
}

// Unlike parsenode this accepts no stray characters, and it stores nothing; it only walks the text
// and notes sizes.
AddressText check_address_text(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    const std::string_view domain = text.substr(at + 1);
    if (domain.empty() || std::any_of(domain.begin(), domain.end(), is_space)) return AddressText::not_an_address;
    text = text.substr(0, at);
  }
  constexpr uint32_t kLargest = 65535;
  bool too_large = false;
  size_t pos = 0;
  // One number at `pos`; false when there is no digit.
  auto number = [&] {
    const size_t start = pos;
    uint32_t value = 0;
    // Stops adding digits once the limit is passed, so value peaks at 65535 * 10 + 9 = 655359, but
    // still consumes them so that pos reaches the end of the number.
    for (; pos < text.size() && is_digit(text[pos]); ++pos)
      if (value <= kLargest) value = value * 10 + uint32_t(text[pos] - '0');
    too_large |= value > kLargest;
    return pos > start;
  };
  auto next_is = [&](char c) { return pos < text.size() && text[pos] == c; };
  // Steps over the separator and then demands a digit, which rejects "2:250/" and a lone ".".
  auto after = [&](char c) { return next_is(c) && (++pos, number()); };
  bool parsed = false;
  if (next_is('.')) {
    parsed = after('.');
  } else if (number()) {
    parsed = true;
    // A zone must be followed by net and node, so "2:250" fails here. The '/' is only looked at,
    // and the next line consumes it.
    if (next_is(':')) parsed = after(':') && next_is('/');
    if (parsed && next_is('/')) parsed = after('/');
    if (parsed && next_is('.')) parsed = after('.');
  }
  // The form is judged before the size: "70000x" is not an address rather than too large.
  if (!parsed || pos != text.size()) return AddressText::not_an_address;
  return too_large ? AddressText::too_large : AddressText::ok;
}

std::string show_address(const NetAddress& address) { return show(address, true); }
std::string show_4d(const NetAddress& address) { return show(address, false); }

}  // namespace tumek
