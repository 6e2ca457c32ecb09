// Storing a MessageRecord in the current area.
#include "msgtext/writemail.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/date.h"
#include "core/strextra.h"
#include "core/utf8.h"
#include "msgbase/fileio.h"
#include "msgtext/ask.h"
#include "msgtext/msgid_index.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

constexpr char kCtrl = '\x01';
constexpr char kProgram[] = "Tumek/UNX";
constexpr char kVersion[] = "4.00";
constexpr char kPidVersion[] = "4";

bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A tear line is "---" and what follows, never a rule of four or more
// dashes: those are the writer's own text.
bool is_tear_line(std::string_view t) { return starts(t, "---") && !starts(t, "----"); }
bool is_trailer_line(std::string_view t) {
  return starts(t, "SEEN-BY:") || is_tear_line(t) || starts(t, " * Origin:");
}
bool is_empty_line(std::string_view t) { return t.empty() || t[0] == '\n' || t[0] == '\r'; }

void remove_line(MessageRecord& msg, TextLine* line) {
  if (!line) return;
  if (msg.text == line) msg.text = line->next;
  deleteCrapLine(line);
}

TextLine* last_line(TextLine* line) {
  while (line && line->next) line = line->next;
  return line;
}

std::string format(const char* fmt, auto... args) {
  int len = std::snprintf(nullptr, 0, fmt, args...);
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

std::string ctrl(std::string_view body) { return std::string(1, kCtrl).append(body).append("\n"); }

std::string addr5d(const NetAddress& a) { return format("%d:%d/%d.%d", a.zone, a.net, a.node, a.point); }

// Step 2: the first domain gate for the destination's domain takes the
// message, unless a crash message is to go to the node itself.
bool route_domain_gate(MessageRecord& msg) {
  const int mode = switch_vars.gate_mode;
  if ((mode != 1 && mode != 4) || domain_list.empty() || !msg.to_addr.domain) return false;
  for (const NetAddress& gate : domain_list) {
    if (!gate.domain || stricmp(*gate.domain, *msg.to_addr.domain) != 0) continue;
    bool via_gate = true;
    if (msg.attrib & ATTR_CRASH) {
      via_gate = AskChoice(" Crash ", "Crash message to?", {"Domain Gate", "Dest Node"}, 0) == 0;
    }
    if (via_gate) msg.to_addr = gate;
    return true;
  }
  return false;
}

// Step 3: an Internet address or bang path goes through the gateway; its
// text comes back for the From:/To: line.
std::optional<std::string> route_internet(NetAddress& addr) {
  if (!addr.has(NetAddress::internet) && !addr.has(NetAddress::bangpath)) return std::nullopt;
  std::string text = addr.domain.value_or("");
  addr = uucp_gate;
  return text;
}

// The DOMAIN line takes four tokens (a reader ignores it with fewer): a
// sender without a domain of its own is in that of the area's own address,
// else of the first own address, else in FidoNet's.
std::string sender_domain(const NetAddress& from) {
  const NetAddress* own = alias.empty() ? nullptr : &alias[0];
  for (const std::optional<std::string>& d : {from.domain, CurArea().addr.domain,
                                               own ? own->domain : std::optional<std::string>()}) {
    if (d && !d->empty()) return *d;
  }
  return "fidonet";
}

struct Routing {
  NetAddress orig_to, orig_from;  // before routing
  bool domain_gated = false;
  std::optional<std::string> to_inet, from_inet;
  uint32_t serial = 0;
  bool needs_chrs = false;  // a stored byte is not ASCII
  std::string origin;       // the origin text of an echomail message
  // A stored message's own lines that name its set, kept as they were in
  // place of a CHRS line of ours.
  std::vector<std::string> charset_lines;
};

// Control lines 1 to 11, in table order.
std::vector<std::string> control_lines(MessageRecord& msg, const Routing& r) {
  const MsgArea& area = CurArea();
  const bool net = area.is(AREA_NETMAIL) || area.is(AREA_UUCP);
  const NetAddress& to = msg.to_addr;
  const NetAddress& from = msg.from_addr;
  const int32_t own_zone = alias.empty() ? from.zone : alias[0].zone;
  const bool is_new = (msg.flags & MSG_NEW) != 0;
  std::vector<std::string> out;
  if (!r.charset_lines.empty()) out = r.charset_lines;
  else if (r.needs_chrs) out.push_back(ctrl("CHRS: " + ChrsValue(msg.charset)));
  if (net && (to.zone != from.zone || from.zone != own_zone)) {
    out.push_back(ctrl(format("INTL %d:%d/%d %d:%d/%d", to.zone, to.net, to.node, from.zone, from.net, from.node)));
  }
  if (net && to.point != 0) out.push_back(ctrl(format("TOPT %d", to.point)));
  if (net && from.point != 0) out.push_back(ctrl(format("FMPT %d", from.point)));
  if (is_new && switch_vars.MSGIDs) {
    // The record keeps the value it was stored with, as reading it back
    // would give; storing it again then keeps the same MSGID.
    msg.msgid = format("%s %08lx", show_address(r.orig_from).c_str(), static_cast<unsigned long>(r.serial));
    out.push_back(ctrl("MSGID: " + *msg.msgid));
  } else if (!is_new && msg.msgid) {
    out.push_back(ctrl("MSGID: " + *msg.msgid));
  }
  if (msg.reply && (!is_new || switch_vars.MSGIDs)) out.push_back(ctrl("REPLY: " + *msg.reply));
  if (switch_vars.UsePID || area.is(AREA_NETMAIL)) out.push_back(ctrl(format("PID: %s %s", kProgram, kPidVersion)));
  if (r.domain_gated) {
    out.push_back(ctrl("DOMAIN " + r.orig_to.domain.value_or("") + " " + addr5d(r.orig_to) + " " +
                       sender_domain(r.orig_from) + " " + addr5d(r.orig_from)));
  }
  if (switch_vars.SOTEOT) out.push_back(ctrl("SOT:"));
  return out;
}

// The gateway lines (9 to 11); kept apart because they exist only in the
// stored form.
std::vector<std::string> gateway_lines(const Routing& r) {
  std::vector<std::string> out;
  if (r.from_inet) out.push_back("From: " + *r.from_inet + "\n");
  if (r.to_inet) out.push_back("To: " + *r.to_inet + "\n");
  if (!out.empty()) out.push_back("\n");
  return out;
}

// Puts lines in front of the text; gives the new lines.
std::vector<TextLine*> prepend(MessageRecord& msg, const std::vector<std::string>& texts) {
  std::vector<TextLine*> made;
  TextLine* first = nullptr;
  TextLine* last = nullptr;
  for (const std::string& t : texts) {
    last = InsertAfter(last, t);
    if (t[0] == kCtrl) last->flags |= LINE_KLUDGE;
    if (!first) first = last;
    made.push_back(last);
  }
  if (!last) return made;
  last->next = msg.text;
  if (msg.text) msg.text->prev = last;
  msg.text = first;
  return made;
}

// The carriage return that ends a line in its stored form; it becomes the
// line's line feed again once the line is written.
struct LineEnd {
  TextLine* line;
  size_t pos;
};

// What the stored form changed in the lines, to be put back afterwards:
// the line ends, and the quote prefixes that reflow had put in front of
// the second half of a cut word.
struct StoredForm {
  std::vector<LineEnd> ends;
  std::vector<std::pair<TextLine*, std::string>> prefixes;
};

// A quoted line cut inside a word continues on the next line behind a copy
// of its prefix, which the stored line never had.
// A word cut twice leaves the middle piece without its prefix by now.
void drop_continued_prefix(TextLine* l, StoredForm& form) {
  if (!(l->flags & LINE_QUOTE) || !l->next) return;
  std::string prefix = !form.prefixes.empty() && form.prefixes.back().first == l
                           ? form.prefixes.back().second
                           : l->text.substr(0, FindQuoteEnd(l->text));
  if (prefix.empty() || !starts(l->next->text, prefix)) return;
  l->next->text.erase(0, prefix.size());
  form.prefixes.emplace_back(l->next, std::move(prefix));
}

// Step 5: one carriage return per paragraph; the wrapped lines of a
// paragraph become one run of text joined by blanks, and the halves of a
// cut word are joined without one.
StoredForm to_stored_line_ends(MessageRecord& msg) {
  constexpr size_t kNone = std::string::npos;
  StoredForm form;
  for (TextLine* l = msg.text; l; l = l->next) {
    std::string& t = l->text;
    size_t end = kNone;
    if (t.empty()) {
      t = "\r";
      end = 0;
    } else if (size_t lf = t.find('\n'); lf != kNone) {
      t[lf] = '\r';
      end = lf;
    } else if (l->flags & LINE_WORD_SPLIT) {
      drop_continued_prefix(l, form);
    } else if ((l->flags & LINE_QUOTE) || (l->next && starts(l->next->text, "\n") && t.back() != '\r')) {
      t += '\r';
      end = t.size() - 1;
    } else if (!is_space(t.back())) {
      t += ' ';
    }
    if (!l->next && end == kNone && t.back() != '\r') {
      t += '\r';
      end = t.size() - 1;
    }
    if (end != kNone) form.ends.push_back({l, end});
  }
  return form;
}

// An origin line is at most 79 characters long: a long origin text is cut
// so that the address, which tossers read, stays whole.
std::string origin_line(std::string origin, const std::string& address) {
  constexpr size_t kOriginLineMax = 79;
  const std::string head = " * Origin: ", tail = " (" + address + ")";
  const size_t room = kOriginLineMax > head.size() + tail.size() ? kOriginLineMax - head.size() - tail.size() : 0;
  if (origin.size() > room) {
    origin.resize(room);
    while (!origin.empty() && is_space(origin.back())) origin.pop_back();
  }
  return head + origin + tail;
}

// Step 6: EOT and the echomail trailer; gives the lines that exist only in
// the stored form.
std::vector<TextLine*> append_trailer(MessageRecord& msg, const Routing& r) {
  TextLine* last = last_line(msg.text);
  auto add = [&](std::string_view t) {
    last = InsertAfter(last, t);
    if (!msg.text) msg.text = last;
    return last;
  };
  std::vector<TextLine*> stored_only;
  if (switch_vars.SOTEOT) add("\x01" "EOT:\r")->flags |= LINE_KLUDGE;
  if (CurArea().is(AREA_ECHOMAIL)) {
    stored_only.push_back(add("\r"));
    stored_only.push_back(add(switch_vars.UsePID ? std::string("---\r")
                                                 : format("--- %s %s\r", kProgram, kVersion)));
    stored_only.push_back(add(origin_line(r.origin, show_4d(r.orig_from)) + "\r"));
  }
  return stored_only;
}

// Steps 7 and 8: the header's addresses for private-net points and the
// zone gate (the control lines already hold the real ones).
void header_routing(MessageRecord& msg) {
  const MsgArea& area = CurArea();
  const bool crash_or_direct = (msg.attrib & (ATTR_CRASH | ATTR_DIRECT)) != 0;
  if (crash_or_direct || !area.is(AREA_NETMAIL)) return;
  NetAddress& from = msg.from_addr;
  if (from.point != 0 && switch_vars.private_net != 0) {
    from.net = switch_vars.private_net;
    from.node = from.point;
    from.point = 0;
  }
  NetAddress& to = msg.to_addr;
  const int mode = switch_vars.gate_mode;
  if (to.zone != area.addr.zone && (mode == 2 || mode == 4)) {
    to.node = to.zone;
    to.zone = area.addr.zone;
    to.net = area.addr.zone;
  }
}

// The text of a record that holds UTF-8 or one that holds stored bytes
// already (see writemsg_stored).
enum class TextForm { utf8, stored };

// `text` in `charset`, characters it lacks as "?".
std::string encode_lossy(std::string_view text, std::string_view charset) {
  if (charset.empty()) return std::string(text);  // stored bytes of a set not known here
  Encoded whole = EncodeText(text, charset);
  if (whole.ok) return whole.bytes;
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t at = pos;
    NextChar(text, &pos);
    Encoded one = EncodeText(text.substr(at, pos - at), charset);
    out += one.ok ? one.bytes : "?";
  }
  return out;
}

// `line` in `charset`. A line it cannot take whole (an origin text from the
// configuration that the stored message's set lacks, or that is no UTF-8)
// goes as near as the set allows: never as bytes the set does not define.
std::string encoded_line(const std::string& line, std::string_view charset) {
  Encoded e = EncodeText(line, charset);
  return e.ok ? std::move(e.bytes) : encode_lossy(ValidUtf8(line), charset);
}

// Lines go out in the message's set.
bool write_once(MessageRecord& msg, TextForm form) {
  const MsgBaseOps& base = CurBase();
  if (base.WriteHeader(msg, WR_WITH_TEXT) != kWriteOk) return false;
  for (TextLine* l = msg.text; l; l = l->next) {
    const bool as_is = form == TextForm::stored;
    if (base.WriteText(as_is ? l->text : encoded_line(l->text, msg.charset)) != kWriteOk) return false;
  }
  if (base.WriteText(std::nullopt) != kWriteOk) return false;
  return base.MsgClose() != kWriteFailed;
}

// Step 9, with every write checked.
bool store(MessageRecord& msg, TextForm form) {
  return write_with_retry([&msg, form] { return write_once(msg, form); });
}

void to_memory_form(const StoredForm& form) {
  for (const LineEnd& e : form.ends) e.line->text[e.pos] = '\n';
  for (const auto& [line, prefix] : form.prefixes) line->text.insert(0, prefix);
}

// The origin file is read in pieces of at most this many characters; a
// longer line counts as several.
constexpr int kOriginRead = 64;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool read_piece(FILE* f, std::string& out) {
  char buf[kOriginRead + 1];
  if (!std::fgets(buf, sizeof buf, f)) return false;
  out = buf;
  return true;
}

bool has_text(std::string_view s) {
  for (char c : s) {
    if (!is_space(c)) return true;
  }
  return false;
}

// One of the file's non-empty pieces, each with the same chance; empty when
// the file cannot be read or holds none.
std::string origin_from_file(const std::string& name) {
  FilePtr f(std::fopen(name.c_str(), "r"));
  if (!f) return {};
  std::string piece;
  int count = 0;
  while (read_piece(f.get(), piece)) {
    if (has_text(piece)) ++count;
  }
  if (count == 0) return {};
  const int pick = std::rand() % count + 1;
  std::rewind(f.get());
  for (int seen = 0; read_piece(f.get(), piece);) {
    if (has_text(piece) && ++seen == pick) return piece;
  }
  return {};
}

// Cuts stored bytes to `limit`; UTF-8 only between characters.
void cut_to(std::optional<std::string>& text, size_t limit, bool utf8 = false) {
  if (!text || text->size() <= limit) return;
  size_t end = limit;
  if (utf8)
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  text->resize(end);
}


bool encodes(const std::optional<std::string>& field, std::string_view charset) {
  return !field || EncodeText(*field, charset).ok;
}

// The set the message is stored in: its own, else the area's; UTF-8 when
// that set cannot hold all of the message and the origin text it gets.
std::string storage_charset(const MessageRecord& msg, std::string_view origin) {
  std::string set = msg.charset.empty() ? AreaCharset(CurArea()) : msg.charset;
  if (!encodes(msg.from_name, set) || !encodes(msg.to_name, set) || !encodes(msg.subject, set)) return "UTF-8";
  if (!EncodeText(origin, set).ok) return "UTF-8";
  for (const TextLine* l = msg.text; l; l = l->next)
    if (!EncodeText(l->text, set).ok) return "UTF-8";
  return set;
}

// Text held for the screen may still carry bytes that are no UTF-8 (from a
// file or a setting): they are what the screen shows for them, so that the
// message is stored as it was seen, in bytes its set defines.
void make_valid_utf8(MessageRecord& msg) {
  for (auto* field : {&msg.from_name, &msg.to_name, &msg.subject})
    if (*field && !IsValidUtf8(**field)) **field = ValidUtf8(**field);
  for (TextLine* l = msg.text; l; l = l->next)
    if (!IsValidUtf8(l->text)) l->text = ValidUtf8(l->text);
}

// A stored message's lines that name its set, each ending in a line feed.
std::vector<std::string> charset_lines(const MessageRecord& msg) {
  std::vector<std::string> out;
  for (const TextLine* l = msg.text; l; l = l->next)
    if (NamesCharset(l->text)) out.push_back(l->text.back() == '\n' ? l->text : l->text + '\n');
  return out;
}

bool stored_bytes_ascii(const MessageRecord& msg) {
  for (const auto* f : {&msg.from_name, &msg.to_name, &msg.subject})
    if (*f && !IsAscii(**f)) return false;
  for (const TextLine* l = msg.text; l; l = l->next)
    if (!IsAscii(l->text)) return false;
  return true;
}

}  // namespace

void deleteCrapLine(TextLine* line) {
  if (!line) return;
  if (line->prev) line->prev->next = line->next;
  if (line->next) line->next->prev = line->prev;
  delete line;
}

TextLine* InsertAfter(TextLine* line, std::string_view text) {
  TextLine* fresh = InsertLine(line);
  fresh->text = std::string(text);
  return fresh;
}

void StripKludges(MessageRecord& msg) {
  const bool keep_trailers = switch_vars.SOTEOT && !switch_vars.SEEN_BYs && !switch_vars.ShowNotes;
  for (TextLine* l = msg.text; l;) {
    TextLine* next = l->next;
    const std::string& t = l->text;
    if (t.empty() || t[0] == kCtrl || (!keep_trailers && is_trailer_line(t))) {
      remove_line(msg, l);
    } else {
      for (char& c : l->text) {
        if (c == kCtrl) c = '@';
      }
    }
    l = next;
  }
  for (TextLine* last = last_line(msg.text); last && is_empty_line(last->text);) {
    TextLine* prev = last->prev;
    remove_line(msg, last);
    last = prev;
  }
}

namespace {

// MSGID serials must not repeat for years, across runs as well: two runs
// started within seconds of each other count up from nearly the same clock.
// The last serial given out is kept in a small file in the start-up
// directory, read and raised under a lock, so that runs at the same time
// never share one either. Without the file the clock alone counts.
constexpr char kSerialFile[] = "tumek.msgid";

std::optional<uint32_t> parse_serial(std::string_view text) {
  uint32_t value = 0;
  size_t digits = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    if (++digits > 8) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return digits ? std::optional<uint32_t>(value) : std::nullopt;
}

uint32_t msgid_serial() {
  uint32_t serial = sec_time();
  if (!string_vars.home_dir) return serial;
  UniqueFd fd(open_regular(*string_vars.home_dir + "/" + kSerialFile, O_RDWR | O_CREAT, 0600));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) return serial;
  char text[16];
  size_t got = read_at(fd.get(), text, sizeof text, 0);
  std::optional<uint32_t> last = parse_serial(std::string_view(text, got));
  if (last && static_cast<int32_t>(*last - serial) >= 0) {
    sec_time_seen(*last);
    serial = sec_time();
  }
  const std::string stored = format("%08lx\n", static_cast<unsigned long>(serial));
  if (write_at(fd.get(), stored.data(), stored.size(), 0)) {
    [[maybe_unused]] int ignored = ::ftruncate(fd.get(), static_cast<off_t>(stored.size()));
  }
  return serial;
}

}  // namespace

HeaderTexts header_texts(const MessageRecord& msg) { return {msg.from_name, msg.to_name, msg.subject}; }

StoredHeaderFields::StoredHeaderFields(MessageRecord& msg, const HeaderTexts& as_read, const HeaderTexts* stored)
    : msg_(msg) {
  if (msg.charset.empty()) return;  // the fields are the stored bytes already
  const bool utf8 = msg.charset == "UTF-8";
  struct Field {
    std::optional<std::string>* now;
    const std::optional<std::string>* read;
    const std::optional<std::string>* bytes;
    size_t limit;
  };
  const Field fields[] = {
      {&msg.from_name, &as_read.from, stored ? &stored->from : nullptr, kNameMax},
      {&msg.to_name, &as_read.to, stored ? &stored->to : nullptr, kNameMax},
      {&msg.subject, &as_read.subject, stored ? &stored->subject : nullptr, kSubjectMax},
  };
  std::optional<std::string> out[3];
  for (size_t i = 0; i < 3; ++i) {
    const Field& f = fields[i];
    if (f.bytes && *f.now == *f.read) {
      out[i] = *f.bytes;
      continue;
    }
    if (!*f.now) continue;
    Encoded e = EncodeText(**f.now, msg.charset);
    if (!e.ok) {
      missing_ = e.missing;
      return;
    }
    out[i] = std::move(e.bytes);
    cut_to(out[i], f.limit, utf8);
  }
  from_ = std::exchange(msg.from_name, std::move(out[0]));
  to_ = std::exchange(msg.to_name, std::move(out[1]));
  subject_ = std::exchange(msg.subject, std::move(out[2]));
  swapped_ = true;
}

StoredHeaderFields::~StoredHeaderFields() {
  if (!swapped_) return;
  msg_.from_name = std::move(from_);
  msg_.to_name = std::move(to_);
  msg_.subject = std::move(subject_);
}

namespace {

int write_message(MessageRecord& msg, TextForm text_form) {
  const bool as_stored = text_form == TextForm::stored;
  Routing r;
  r.serial = msgid_serial();
  if (as_stored) r.charset_lines = charset_lines(msg);
  StripKludges(msg);
  if (CurArea().is(AREA_ECHOMAIL)) r.origin = GetOrigin();
  if (!as_stored) {
    make_valid_utf8(msg);
    r.origin = ValidUtf8(r.origin);
    msg.charset = storage_charset(msg, r.origin);
  }
  r.needs_chrs = !stored_bytes_ascii(msg);
  // The header holds the stored bytes while it is written; the record
  // keeps what was stored, cut to the header's sizes (in UTF-8 again unless
  // it held stored bytes).
  const bool utf8 = msg.charset == "UTF-8";
  for (auto [field, limit] : {std::pair{&msg.from_name, kNameMax}, {&msg.to_name, kNameMax}, {&msg.subject, kSubjectMax}}) {
    if (!*field) continue;
    if (!as_stored) *field = encode_lossy(**field, msg.charset);
    cut_to(*field, limit, utf8);
  }
  r.orig_to = msg.to_addr;
  r.orig_from = msg.from_addr;
  r.domain_gated = route_domain_gate(msg);
  r.to_inet = route_internet(msg.to_addr);
  r.from_inet = route_internet(msg.from_addr);

  std::vector<TextLine*> gateway = prepend(msg, gateway_lines(r));
  prepend(msg, control_lines(msg, r));
  StoredForm form = to_stored_line_ends(msg);
  TextLine* text_end = last_line(msg.text);
  std::vector<TextLine*> trailer = append_trailer(msg, r);
  // Among stored bytes, the trailer is the writer's own text (the origin
  // from the configuration), which goes out in the message's set.
  if (as_stored)
    for (TextLine* l : trailer) l->text = encoded_line(l->text, msg.charset);
  for (TextLine* l = text_end ? text_end->next : msg.text; l; l = l->next) {
    form.ends.push_back({l, l->text.size() - 1});
  }
  header_routing(msg);

  const bool written = store(msg, text_form);
  // The reply-link table reads the message again, and the one it answers,
  // whose stored links may have changed.
  if (msg.msgnum != 0) MsgidIndexChanged(msg.msgnum);
  if (msg.reply_to != 0) MsgidIndexChanged(CurBase().MsgnToUid(msg.reply_to));
  CurArea().area_flags |= AREA_WRITTEN;
  if (!as_stored)
    for (auto* field : {&msg.from_name, &msg.to_name, &msg.subject})
      if (*field) **field = DecodeText(**field, msg.charset);

  to_memory_form(form);
  for (TextLine* l : gateway) remove_line(msg, l);
  for (TextLine* l : trailer) remove_line(msg, l);
  // The record leaves as it came, so that storing it again (carbon copies,
  // a changed message) routes from the same addresses.
  msg.to_addr = std::move(r.orig_to);
  msg.from_addr = std::move(r.orig_from);
  return written ? 1 : 0;
}

}  // namespace

int writemsg(MessageRecord& msg) { return write_message(msg, TextForm::utf8); }

int writemsg_stored(MessageRecord& msg) { return write_message(msg, TextForm::stored); }

std::string GetOrigin() {
  std::string origin;
  const MsgArea& area = CurArea();
  if (!switch_vars.skip_area_origin && area.path) {
    origin = origin_from_file(*area.path + "/origin");
  }
  if (origin.empty()) origin = string_vars.origin.value_or(string_vars.username.value_or(""));
  while (!origin.empty() && is_space(origin.back())) origin.pop_back();
  if (origin.size() > kOriginMax) origin.resize(kOriginMax);
  return origin;
}

int changeDir(std::string_view path) { return chdir(std::string(path).c_str()) == 0 ? 0 : -1; }

std::optional<std::string> mygetcwd() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return std::nullopt;
  return std::string(buf.data());
}

bool write_with_retry(const std::function<bool()>& write_once) {
  for (;;) {
    CurBase().WriteError();  // forgets a failure noted before this write
    if (write_once()) return true;
    const WriteFailure why = CurBase().WriteError();
    CurBase().MsgAbandon();
    if (AskChoice(" Error! ", write_error_text(why, AreaLocation(CurArea())), {"Retry", "Cancel"}, 1) == 1) return false;
  }
}

std::string write_error_text(const WriteFailure& failure, std::string_view path) {
  constexpr std::string_view kLead = "Could not write message: ";
  if (failure.locked) {
    std::string text = std::string(kLead) + "the base is locked by another program";
    if (failure.lock_holder > 0) text += " (held by process " + std::to_string(failure.lock_holder) + ")";
    return text;
  }
  if (failure.error == 0) return "Could not write message!";
  std::string cause;
  switch (failure.error) {
    case ENOSPC: cause = "no space left on device"; break;
    case EACCES:
    case EPERM: cause = "permission denied"; break;
    case EROFS: cause = "the file system is read-only"; break;
    case EFBIG: cause = "the file size limit is reached"; break;
    case EDQUOT: cause = "the disk quota is used up"; break;
    case ENOENT: cause = "the folder is gone"; break;
    default:
      cause = std::strerror(failure.error);
      if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  }
  return std::string(kLead) + cause + " (" + std::string(path) + ")";
}

}  // namespace tumek
