// Network addresses: one record for FidoNet 4D/5D addresses and for
// Internet or UUCP addresses kept as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tumek {

struct NetAddress {
  enum Flags : uint32_t {
    fake = 0x01,      // no usable address
    fidonet = 0x02,   // zone/net/node/point are valid
    internet = 0x04,  // domain holds an Internet address
    bangpath = 0x08,  // domain holds a UUCP bang path
  };
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  // FidoNet domain, or the whole Internet address / bang path.
  std::optional<std::string> domain;
  uint32_t flags = 0;

  bool has(Flags f) const { return (flags & f) != 0; }
};

// Parses configuration or user text; absent text gives the default with fake set.
// Missing parts come from the default address (see set_address_default_source).
NetAddress parsenode(std::optional<std::string_view> text);
// Address with its domain ("2:250/100.7@fidonet"); cut at 79 characters.
std::string show_address(const NetAddress& address);
// The same without the domain.
std::string show_4d(const NetAddress& address);

// Whether typed text is an address the stored headers can hold: one of the
// forms parsenode reads ("zone:net/node.point@domain" and its tails "net/node",
// "node", "node.point", ".point"), nothing else in it, and each number at
// most 65535 (the headers keep 16 bits). parsenode itself reads anything.
enum class AddressText { ok, not_an_address, too_large };
AddressText check_address_text(std::string_view text);

// parsenode completes partial addresses from "the address in use": the
// current area's address, else the primary address. Those live in the
// configuration layer above this one, so it registers the source here
// (config/area.cpp does so at start-up). Without a source the default is
// all zero.
using AddressDefaultSource = NetAddress (*)();
void set_address_default_source(AddressDefaultSource source);

}  // namespace tumek
