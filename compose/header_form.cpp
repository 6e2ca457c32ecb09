// The header form on the reader's header rows 1 to 4.
#include "compose/header_form.h"

#include <sys/stat.h>

#include <algorithm>

#include "compose/attrib_window.h"
#include "compose/name_lookup.h"
#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/utf8.h"
#include "editor/charset_note.h"
#include "msgtext/ask.h"
#include "reader/display.h"
#include "reader/screen_api.h"

namespace tumek {

MessageRecord* EdMsg = nullptr;

namespace {

namespace key {
constexpr int Enter = 13, Escape = 27, Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
}

constexpr int kFieldCount = 6;
constexpr size_t kShownNameMax = 69;
constexpr int kNameWidth = 36;

bool accepts(int k) {
  return k == key::Enter || k == key::Up || k == key::Down || k == key::Left || k == key::Right;
}

bool is_gated(const NetAddress& a) { return a.has(NetAddress::internet) || a.has(NetAddress::bangpath); }

const MsgArea* current_area() {
  if (switch_vars.current_area < 0 || static_cast<size_t>(switch_vars.current_area) >= arealist.size()) return nullptr;
  return &arealist[static_cast<size_t>(switch_vars.current_area)];
}

bool area_is(uint32_t flags) {
  const MsgArea* a = current_area();
  return a != nullptr && (a->area_flags & flags) != 0;
}

// What a name field shows: the Internet address or bang path it stands for,
// else the name.
std::string name_field_text(const NetAddress& address, const std::optional<std::string>& name) {
  std::string text;
  if (address.has(NetAddress::internet)) {
    text = address.domain.value_or("");
  } else if (address.has(NetAddress::bangpath)) {
    text = "@" + address.domain.value_or("");
  } else {
    text = name.value_or("");
  }
  text.resize(TextFit(text, static_cast<int>(kShownNameMax)));
  return text;
}

int name_field_width(const NetAddress& address) {
  if (is_gated(address) || area_is(AREA_NEWS | AREA_UUCP)) {
    return std::clamp(maxx - 28, kNameWidth, static_cast<int>(kShownNameMax));
  }
  return kNameWidth;
}

// "X:\name" or "X:/name": a file to send with the message.
bool names_attached_file(const std::string& subject) {
  return subject.size() > 3 && subject[1] == ':' && (subject[2] == '\\' || subject[2] == '/');
}

bool file_exists(const std::string& subject) {
  struct stat st {};
  // The drive letter means nothing here; the path after it may.
  return ::stat(subject.c_str(), &st) == 0 || ::stat(subject.c_str() + 2, &st) == 0;
}

// A field of the cycle that is only visited in a netmail area for a
// FidoNet address.
bool address_field_used(const NetAddress& address) {
  return area_is(AREA_NETMAIL) && address.has(NetAddress::fidonet);
}

void redraw_row(const MessageRecord& msg, int field) {
  switch (field) {
    case 0:
    case 1: ShowNameAddress(msg.from_name, msg.from_addr, 1, false, false); break;
    case 2:
    case 3: ShowNameAddress(msg.to_name, msg.to_addr, 2, false, false); break;
    case 4: ShowSubject(msg.subject); break;
    default: ShowAttrib(msg); break;
  }
}

// The columns a name takes on its header row.
size_t name_length(const std::optional<std::string>& name) { return name ? static_cast<size_t>(TextWidth(*name)) : 0; }

// The bytes `text` takes in the stored header: in `set`, or in UTF-8 where
// the set lacks one of its characters (the message is then stored so).
size_t stored_size(std::string_view text, std::string_view set) {
  const Encoded e = EncodeText(text, set);
  return e.ok ? e.bytes.size() : text.size();
}

// Cuts `text` to what a stored header field of `limit` bytes keeps, between
// screen characters.
void cut_stored(std::string& text, size_t limit, std::string_view set) {
  if (stored_size(text, set) <= limit) return;
  GlyphReader reader(text);
  TextGlyph g;
  size_t fit = 0;
  while (reader.Next(g) && stored_size(std::string_view(text).substr(0, g.end), set) <= limit) fit = g.end;
  text.resize(fit);
}

void cut_stored(std::optional<std::string>& text, size_t limit, std::string_view set) {
  if (text) cut_stored(*text, limit, set);
}

// What a header field lets be typed: the characters of the message's set
// (others are refused with a note), in no more bytes than the stored field
// keeps. A name that is an Internet address or bang path (with an at sign,
// where one may be given) is kept in the text, not in the field.
LineCheck header_field_check(size_t limit, bool address_may_be_gated = false) {
  const std::string set = StorageCharset(EdMsg);
  return {[set, limit, address_may_be_gated](std::string_view ch, std::string_view text) {
            if (!StorableOrNote(ch, set)) return LineCheck::kRefuse;
            const std::string after = std::string(text) + std::string(ch);
            if (address_may_be_gated && after.find('@') != std::string::npos) return LineCheck::kTake;
            return stored_size(after, set) > limit ? LineCheck::kFull : LineCheck::kTake;
          },
          ClearCharsetNote};
}

// Runs one field; nullopt when the field is passed by in the direction of
// travel.
std::optional<int> run_field(MessageRecord& msg, int field) {
  switch (field) {
    case 0: return ChangeName(msg.from_addr, msg.from_name, msg.subject, 1);
    case 1:
      if (!address_field_used(msg.from_addr)) return std::nullopt;
      return ChangeAddress(msg.from_addr, 1, static_cast<int>(name_length(msg.from_name)));
    case 2:
      if (area_is(AREA_NEWS)) {
        msg.to_name = "All";
        msg.to_addr = uucp_gate;
        ShowNameAddress(msg.to_name, msg.to_addr, 2, false, false);
        return std::nullopt;
      }
      return ChangeName(msg.to_addr, msg.to_name, msg.subject, 2);
    case 3:
      if (!address_field_used(msg.to_addr)) return std::nullopt;
      return ChangeAddress(msg.to_addr, 2, static_cast<int>(name_length(msg.to_name)));
    case 4: return ChangeSubject(msg.subject);
    default: return ChangeAttrib(msg);
  }
}

// After a resize the screen below draws itself (the reader's, or the
// editor's text), then the header rows show the message being edited; the
// field being typed in is drawn last by the field itself.
void relayout_form(void*) {
  if (EdMsg != nullptr) DrawHeaderRows(EdMsg);
}

void finish_form(MessageRecord& msg) {
  const std::string gate_name = string_vars.uucp_name.value_or("UUCP");
  if (is_gated(msg.to_addr)) msg.to_name = gate_name;
  if (is_gated(msg.from_addr)) msg.from_name = gate_name;
  ShowMsgHeader(&msg);
  cursor(0);
}

}  // namespace

void GetAddress(NetAddress& address, std::string& name, std::optional<std::string>& subject) {
  if (name.empty()) return;
  do_lookup = area_is(AREA_NETMAIL) ? 1 : 0;
  std::string result = addr_lookup(name, address);
  if (auto default_subject = subj_lookup(name)) subject = default_subject;
  if (result.find('@') != std::string::npos && area_is(AREA_NETMAIL | AREA_UUCP)) {
    address.flags &= ~(NetAddress::fake | NetAddress::fidonet);
    if (result[0] == '@') {
      address.flags |= NetAddress::bangpath;
      address.domain = result.substr(1);
    } else {
      address.flags |= NetAddress::internet;
      address.domain = result;
    }
    return;  // the typed name stays
  }
  // A name that no list knows has no address of its own: it gets the area's,
  // as carbon copies do, and the user sees in the form what to fill in.
  if (address.has(NetAddress::fake) && area_is(AREA_NETMAIL)) address = CurArea().addr;
  name = result;
}

int ChangeName(NetAddress& address, std::optional<std::string>& name, std::optional<std::string>& subject,
               int row) {
  const std::string old_text = name_field_text(address, name);
  std::string text = old_text;
  const int width = name_field_width(address);
  int pos = static_cast<int>(text.size());
  bool first = true;
  const bool old_had_at = name && name->find('@') != std::string::npos;
  const LineCheck check = header_field_check(kMaxNameLen, is_gated(address) || area_is(AREA_NETMAIL | AREA_UUCP));
  for (;;) {
    EventRec ev{};
    const int k =
        WGetLine(8, row, width, text, cm[MainEdit], &pos, first ? 1 : 0, 0, first ? 1 : 0, &ev, &check);
    first = false;
    if (k == key::Escape || (accepts(k) && text == old_text && !old_had_at)) {
      ShowNameAddress(name, address, row, false, false);
      return k;
    }
    if (!accepts(k)) continue;
    const std::optional<std::string> old_subject = subject;
    GetAddress(address, text, subject);
    const std::string set = StorageCharset(EdMsg);
    if (!is_gated(address)) cut_stored(text, kMaxNameLen, set);
    name = getstring(text);
    if (subject != old_subject) {
      cut_stored(subject, kMaxSubjectLen, set);
      ShowSubject(subject);
    }
    ShowNameAddress(name, address, row, false, false);
    return k;
  }
}

int ChangeAddress(NetAddress& address, int row, int name_len) {
  const int col = name_len + 10;
  // A long name leaves less room; the field never cuts the address shown.
  const int width = std::max(1, std::min(40, maxx - col - 1));
  std::string text = show_address(address);
  int pos = static_cast<int>(text.size());
  bool first = true;
  const LineCheck check = header_field_check(std::string::npos);
  for (;;) {
    EventRec ev{};
    const int k =
        WGetLine(col, row, width, text, cm[MainEdit], &pos, first ? 1 : 0, 0, first ? 1 : 0, &ev, &check);
    first = false;
    if (k == key::Escape) return k;
    if (!accepts(k)) continue;
    // What the stored header cannot hold stays in the field to be mended:
    // read anyway, it would become another node than the one meant.
    switch (check_address_text(text)) {
      case AddressText::ok:
        address = parsenode(text);
        return k;
      case AddressText::not_an_address:
        ShowDividerNote(" Not an address: zone:net/node.point ");
        break;
      case AddressText::too_large:
        ShowDividerNote(" Address numbers go up to 65535 ");
        break;
    }
  }
}

int ChangeSubject(std::optional<std::string>& subject) {
  const LineCheck check = header_field_check(kMaxSubjectLen);
  // Shown whole: a subject passed by unchanged keeps what it holds (a read
  // message's stored bytes stay as they are).
  std::string text = subject.value_or("");
  int pos = static_cast<int>(text.size());
  bool first = true;
  for (;;) {
    int k = 0;
    for (;;) {
      EventRec ev{};
      k = WGetLine(8, 3, static_cast<int>(kMaxSubjectLen), text, cm[MainEdit], &pos, first ? 1 : 0, 0,
                   first ? 1 : 0, &ev, &check);
      first = false;
      if (k == key::Escape || accepts(k)) break;
    }
    if (k == key::Escape) {
      ShowSubject(subject);
      return k;
    }
    if (names_attached_file(text)) {
      if (!file_exists(text) &&
          AskChoice("", "WARNING: File doesn't exist! Attach anyway?", {"Yes", "No"}, 1) != 0) {
        continue;  // back to the typed name, to mend it
      }
      if (EdMsg != nullptr) EdMsg->attrib |= ATTR_FILE_ATTACHED;
    }
    if (text != subject.value_or("")) {
      cut_stored(text, kMaxSubjectLen, StorageCharset(EdMsg));
      subject = getstring(text);
    }
    ShowSubject(subject);
    return k;
  }
}

int EditHeader(MessageRecord& msg) {
  EdMsg = &msg;
  RelayoutScope relayout(relayout_form, nullptr, RelayoutScope::kOver);
  ShowMsgHeader(&msg);
  int field = 2;
  int direction = 1;
  for (;;) {
    const std::optional<int> k = run_field(msg, field);
    if (!k) {
      field = (field + direction + kFieldCount) % kFieldCount;
      continue;
    }
    if (*k == key::Escape) {
      EdMsg = nullptr;
      return key::Escape;
    }
    if (*k == key::Enter && field == 5) break;
    if (*k == key::Enter || *k == key::Down) {
      direction = 1;
      field = (field + 1) % kFieldCount;
    } else if (*k == key::Up) {
      redraw_row(msg, field);
      direction = -1;
      field = (field + kFieldCount - 1) % kFieldCount;
    }
  }
  finish_form(msg);
  EdMsg = nullptr;
  return 0;
}

}  // namespace tumek
