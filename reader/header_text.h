// The texts of the reader screen's header and text rows, built without a
// terminal: message counters, reply-link fields, attribute abbreviations,
// names with addresses by area kind, and the shown form of a text line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/colors.h"
#include "core/netaddr.h"
#include "msgbase/msgrec.h"

namespace tumek {

// "(3 of 10)" on the top row; "(0 of 0)" without a message.
std::string counter_top(uint32_t curr, uint32_t count, bool have_message);
// "3 of 10 |" on the status line; "0 of 0 |" without a message.
std::string counter_status(uint32_t curr, uint32_t count, bool have_message);
// Seven cells: the answered message right-aligned in six, then "+"; blank for 0.
std::string reply_to_field(uint32_t reply_to);
// Eight cells: "+25" for one reply, "++25" for several (the first one shown).
std::string replies_field(const std::array<uint32_t, kMaxReplies>& replies);
// "Pvt Rcv Loc Scn " and so on: each set attribute's abbreviation and a space.
std::string MakeMsgAttrs(MsgAttributes attributes, bool scanned);

// The kind of area a name field is shown for (bits of MsgArea::area_flags).
struct NameFieldContext {
  uint32_t area_flags = 0;
  int row = 1;              // 1 sender, 2 recipient
  bool comma_form = false;
  // The system name a nodelist lookup found for the address, if any (only
  // asked for when the field shows a FidoNet address).
  std::optional<std::string> system_name;
};
// The 52-cell name-and-address field (cut to 51 characters and a space).
std::string name_address_text(const std::optional<std::string>& name, const NetAddress& addr,
                              const NameFieldContext& ctx);
// True when the field shows a FidoNet address with the name (so a nodelist
// lookup may append the system name).
bool name_field_shows_fido_address(const NetAddress& addr, const NameFieldContext& ctx);
// True for the address form (Internet and bang-path addresses).
bool name_field_is_address_form(const NetAddress& addr, uint32_t area_flags);

// A text line as shown: cut at its line feed, or with "&" for it when
// ShowCR is on, and "*" after it when both ShowCR and ShowEOL are on.
std::string shown_line_text(std::string_view text, bool show_cr, bool show_eol);
// Colour slot of a text line by its flags; the first match wins.
ColorSlot line_color(uint32_t line_flags);

// The status line text " Tumek/UNX v4.00 | ".
std::string status_line_text();
// The whole status line, `width` cells: status_line_text, and `hint` ending
// one cell before the right edge when it fits beside the message counter.
std::string status_bar_text(int width, std::string_view hint);

}  // namespace tumek
