// Texts of the reader screen's header, built without a terminal.
#include "reader/header_text.h"

#include <algorithm>
#include <cstdio>

#include "config/area.h"
#include "core/utf8.h"

namespace tumek {

namespace {

// Formats into a fixed 300-byte buffer. snprintf returns the length the whole text needs, so a
// longer result is taken as the 299 characters that fit, and a negative return gives an empty
// string.
std::string format(const char* fmt, auto... args) {
  char buf[300];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return {};
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Each abbreviation carries its own trailing space, so MakeMsgAttrs joins the matches without
// separators.
struct AttrName {
  MsgAttributes bit;
  const char* abbr;
};

// Display order, which is not the order of the bits.
constexpr AttrName kAttrNames[] = {
    {ATTR_PRIVATE, "Pvt "},         {ATTR_CRASH, "Cra "},         {ATTR_RECEIVED, "Rcv "},
    {ATTR_SENT, "Snt "},            {ATTR_FILE_ATTACHED, "Att "}, {ATTR_KILL_SENT, "K/s "},
    {ATTR_FILE_REQUEST, "Frq "},    {ATTR_UPDATE_REQUEST, "URq "}, {ATTR_HOLD, "Hld "},
    {ATTR_ORPHAN, "Orp "},          {ATTR_IN_TRANSIT, "Trs "},    {ATTR_LOCAL, "Loc "},
    {ATTR_DIRECT, "Dir "},          {ATTR_RECEIPT_REQUEST, "RRq "}, {ATTR_IS_RECEIPT, "RRc "},
    {ATTR_AUDIT_REQUEST, "ARq "},
};

}  // namespace

std::string counter_top(uint32_t curr, uint32_t count, bool have_message) {
  if (!have_message) return "(0 of 0)";
  return format("(%ld of %ld)", static_cast<long>(curr), static_cast<long>(count));
}

std::string counter_status(uint32_t curr, uint32_t count, bool have_message) {
  if (!have_message) return format("0 of 0 %c", '|');
  return format("%ld of %ld %c", static_cast<long>(curr), static_cast<long>(count), '|');
}

std::string reply_to_field(uint32_t reply_to) {
  if (reply_to == 0) return std::string(7, ' ');
  // The width 6 is a minimum: 12345678 with its plus sign makes nine characters, and the cut to
  // seven leaves 1234567 without the sign.
  return format("%6ld%c", static_cast<long>(reply_to), '+').substr(0, 7);
}

// Zero slots are skipped rather than ending the scan, so links may stand anywhere in the array.
std::string replies_field(const std::array<uint32_t, kMaxReplies>& replies) {
  int count = 0;
  uint32_t first_link = 0;
  for (uint32_t r : replies) {
    if (r == 0) continue;
    if (count++ == 0) first_link = r;
  }
  if (count == 0) return std::string(8, ' ');
  // The trailing blanks bring even a one-digit link to eight characters, so the cut below only
  // ever shortens; 1234567 after two plus signs loses its last digit.
  const std::string s = count == 1 ? format("%c%ld      ", '+', static_cast<long>(first_link))
                                   : format("%c%c%ld     ", '+', '+', static_cast<long>(first_link));
  return s.substr(0, 8);
}

std::string MakeMsgAttrs(MsgAttributes attributes, bool scanned) {
  std::string out;
  for (const AttrName& a : kAttrNames) {
    if (attributes & a.bit) out += a.abbr;
  }
  if (scanned) out += "Scn ";
  return out;
}

// A fake address counts as FidoNet except in news and UUCP areas; an address with neither flag
// takes the address form in every area.
bool name_field_is_address_form(const NetAddress& addr, uint32_t area_flags) {
  const bool fido = addr.has(NetAddress::fidonet) ||
                    (addr.has(NetAddress::fake) && !(area_flags & (AREA_NEWS | AREA_UUCP)));
  return !fido;
}

bool name_field_shows_fido_address(const NetAddress& addr, const NameFieldContext& ctx) {
  if (name_field_is_address_form(addr, ctx.area_flags) || ctx.comma_form) return false;
  // Netmail shows the address in both rows, echomail in the sender row alone, other areas in
  // neither.
  return (ctx.area_flags & AREA_NETMAIL) || ((ctx.area_flags & AREA_ECHOMAIL) && ctx.row == 1);
}

std::string name_address_text(const std::optional<std::string>& name, const NetAddress& addr,
                              const NameFieldContext& ctx) {
  std::string text;
  if (name_field_is_address_form(addr, ctx.area_flags)) {
    text = name ? show_address(addr) + " (" + *name + ")" : show_address(addr);
  } else if (ctx.comma_form) {
    text = name ? *name + "," : ", ";
  } else if (name_field_shows_fido_address(addr, ctx)) {
    text = (name ? *name : std::string()) + ", " + show_address(addr);
    if (ctx.system_name) text += ", " + *ctx.system_name;
  } else {
    text = name ? *name : " ";
  }
  // Thirty double-width characters of three bytes each are cut to 25, which is 50 columns and 75
  // bytes. Shorter text is not padded.
  text.resize(TextFit(text, 51));  // columns: a name may hold wide characters
  text += ' ';
  return text;
}

std::string shown_line_text(std::string_view text, bool show_cr, bool show_eol) {
  std::string out(text);
  const size_t lf = out.find('\n');
  if (lf != std::string::npos) {
    if (show_cr) {
      out[lf] = '&';
    } else {
      out.resize(lf);
    }
  }
  // The star needs no line feed in the text, so a wrapped line "soft" becomes "soft*".
  if (show_eol && show_cr) out += '*';
  return out;
}

ColorSlot line_color(uint32_t line_flags) {
  if (line_flags & LINE_BLOCK) return MainBlock;
  if (line_flags & LINE_QUOTE) return MainQuote;
  if (line_flags & LINE_KLUDGE) return MainKludge;
  if (line_flags & LINE_TEMPLATE) return MainTempl;
  return MainNorm;
}

std::string status_line_text() { return format(" %s v%s %c ", "Tumek/UNX", "4.00", '|'); }

std::string status_bar_text(int width, std::string_view hint) {
  // The counter ("%ld of %ld |") takes the 18 cells after the program name.
  constexpr int kCounterEnd = 19 + 18;
  std::string line = status_line_text();
  const int cells = std::max(width, static_cast<int>(line.size()));
  line.resize(static_cast<size_t>(cells), ' ');
  const int at = cells - 1 - static_cast<int>(hint.size());
  // The counter ends at cell 36, so a hint starting at 38 or later leaves a gap. At width 80 a
  // seven-character hint starts at 72; at width 46 a ten-character one would start at 35 and is
  // left out.
  if (!hint.empty() && at > kCounterEnd) line.replace(static_cast<size_t>(at), hint.size(), hint);
  return line;
}

}  // namespace tumek
