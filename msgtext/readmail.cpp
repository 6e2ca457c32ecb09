// Reading a stored message into a MessageRecord.
#include "msgtext/readmail.h"

#include <unistd.h>

#include <cctype>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/normalc.h"
#include "core/utf8.h"
#include "core/bmg.h"
#include "core/strextra.h"
#include "msgtext/quotetest.h"
#include "msgtext/reflow.h"

namespace tumek {

int set_rcvd = 1;

namespace {

constexpr char kCtrl = '\x01';

// What one readmsg call has seen so far.
struct ReadState {
  bool header_ended = false;  // an empty line has been seen
  bool sot_seen = false;
  bool eot_seen = false;
  // Points from FMPT/TOPT lines. INTL carries no points, and tossers write
  // the point lines before it as often as after it.
  std::optional<int32_t> from_point, to_point;
  bool inside_sot() const { return sot_seen && !eot_seen; }
};

bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool show_notes() { return switch_vars.ShowNotes != 0; }
bool show_trailers() { return switch_vars.SEEN_BYs != 0 || switch_vars.ShowNotes != 0; }

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The part of a control line after its keyword and the blank behind it.
std::string_view after_keyword(std::string_view line, size_t keyword_len) {
  size_t skip = 1 + keyword_len + 1;
  return line.size() > skip ? line.substr(skip) : std::string_view{};
}

// A value after "MSGID:" or "REPLY:": leading white space skipped, cut at
// the line feed.
std::string control_value(std::string_view line) {
  std::string_view v = striplwhite(line.substr(7));
  return std::string(v.substr(0, v.find('\n')));
}

void take_domain_line(MessageRecord& msg, std::string_view line) {
  auto tok = split_blanks(after_keyword(line, 6));
  if (tok.size() < 4) return;
  NetAddress to = parsenode(tok[1]);
  if (to.has(NetAddress::fidonet)) {
    to.domain = std::string(tok[0]);
    msg.to_addr = std::move(to);
  }
  NetAddress from = parsenode(tok[3]);
  if (from.has(NetAddress::fidonet)) {
    from.domain = std::string(tok[2]);
    msg.from_addr = std::move(from);
  }
}

void take_intl_line(MessageRecord& msg, std::string_view line, const ReadState& st) {
  auto tok = split_blanks(after_keyword(line, 4));
  if (tok.size() < 2) return;
  NetAddress to = parsenode(tok[0]);
  if (to.has(NetAddress::fidonet)) {
    msg.to_addr = std::move(to);
    if (st.to_point) msg.to_addr.point = *st.to_point;
  }
  NetAddress from = parsenode(tok[1]);
  if (from.has(NetAddress::fidonet)) {
    msg.from_addr = std::move(from);
    if (st.from_point) msg.from_addr.point = *st.from_point;
  }
}

// Takes the value of a control line into the record.
void take_control_line(MessageRecord& msg, std::string_view line, ReadState& st) {
  std::string_view kw = line.substr(1);
  if (starts(kw, "DOMAIN")) {
    take_domain_line(msg, line);
  } else if (starts(kw, "INTL")) {
    take_intl_line(msg, line, st);
  } else if (starts(kw, "FMPT")) {
    st.from_point = msg.from_addr.point = parse_decimal(after_keyword(line, 4));
  } else if (starts(kw, "TOPT")) {
    st.to_point = msg.to_addr.point = parse_decimal(after_keyword(line, 4));
  } else if (starts(kw, "MSGID:")) {
    msg.msgid = control_value(line);
  } else if (starts(kw, "REPLY:")) {
    msg.reply = control_value(line);
  } else if (starts(kw, "SOT:")) {
    st.sot_seen = true;
  } else if (starts(kw, "EOT:")) {
    st.eot_seen = true;
    if (st.sot_seen && !show_trailers()) msg.flags |= MSG_SOT_EOT;
  }
}

bool is_tear_line(std::string_view line) { return starts(line, "---") && !starts(line, "----"); }
bool is_origin_line(std::string_view line) { return starts(line, " * Origin:"); }

// SEEN-BY lines outside an SOT section, and empty lines after EOT.
bool hidden_trailer(std::string_view line, const ReadState& st) {
  if (show_trailers()) return false;
  if (starts(line, "SEEN-BY:") && !st.inside_sot()) return true;
  return st.eot_seen && line == "\n";
}

void expand_tabs(std::string& line) {
  if (line.find('\t') == std::string::npos) return;
  const std::string blanks(static_cast<size_t>(switch_vars.tab_size > 0 ? switch_vars.tab_size : 0), ' ');
  std::string out;
  out.reserve(line.size() + 16);
  for (char c : line) {
    if (c == '\t') {
      out += blanks;
    } else {
      out += c;
    }
  }
  line = std::move(out);
}

// The address in the last parentheses of an echomail origin line.
void take_origin_address(MessageRecord& msg, std::string_view line) {
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) {
    msg.from_addr.flags |= NetAddress::fake;
    return;
  }
  for (size_t i = open + 1; i < line.size() && line[i] != ')'; ++i) {
    if (std::isdigit(static_cast<unsigned char>(line[i]))) {
      msg.from_addr = parsenode(line.substr(i));
      return;
    }
  }
}

// The address text of a gated "To:" or "From:" line: after the first blank,
// white space trimmed on both sides.
std::string gated_address(std::string_view line) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {};
  std::string_view v = striplwhite(line.substr(blank + 1));
  while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
  return std::string(v);
}

void set_gated_address(NetAddress& addr, std::string text) {
  addr.flags &= ~(NetAddress::fake | NetAddress::fidonet | NetAddress::internet | NetAddress::bangpath);
  addr.flags |= text.find('@') != std::string::npos ? NetAddress::internet : NetAddress::bangpath;
  addr.domain = std::move(text);
}

// The sender of a gated "From:" line: the name in its last parentheses and
// the address before them. The line itself is left as it is.
void take_gated_from(MessageRecord& msg, std::string_view line) {
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) {
    msg.from_name = "UUCP";
  } else {
    std::string_view inside = line.substr(open + 1);
    size_t close = inside.rfind(')');
    if (close == std::string_view::npos) close = inside.find('\n');
    msg.from_name = std::string(inside.substr(0, close));
    line = line.substr(0, open);
  }
  set_gated_address(msg.from_addr, gated_address(line));
}

// Gateway header lines at the top of a news or uucp message; true when the
// line is to be hidden.
bool take_gated_line(MessageRecord& msg, std::string_view line, const ReadState& st) {
  const MsgArea& area = CurArea();
  if (st.header_ended || !(area.is(AREA_NEWS) || area.is(AREA_UUCP))) return false;
  if (area.is(AREA_UUCP) && starts(line, "To:")) {
    set_gated_address(msg.to_addr, gated_address(line));
    return !show_notes();
  }
  if (starts(line, "From:")) {
    take_gated_from(msg, line);
    return !show_notes();
  }
  return false;
}

TextLine* append_line(MessageRecord& msg, TextLine* last, std::string&& text) {
  TextLine* line = InsertLine(last);
  if (!msg.text) msg.text = line;
  line->text = std::move(text);
  if (!line->text.empty() && line->text[0] == kCtrl) line->flags |= LINE_KLUDGE;
  if (is_quote(line->text)) line->flags |= LINE_QUOTE;
  return line;
}

// Reflows a line wider than `width`.
void fit_line(TextLine* line, int width) {
  const bool quote = (line->flags & LINE_QUOTE) != 0;
  const bool kludge = (line->flags & LINE_KLUDGE) != 0;
  if (TextWidth(line->text) > width && (quote || (!kludge && line->text != "\n"))) {
    wrap(line, width);
  }
}

// Reflows a line too long for the screen; gives the last line of the list.
TextLine* fit_to_screen(TextLine* line) {
  fit_line(line, maxx);
  while (line->next) line = line->next;
  return line;
}

bool hard_end(const TextLine* line) { return !line->text.empty() && line->text.back() == '\n'; }

// Joins the pieces fit_line cut from one line, from `first` to the line
// that ends it. A quoted line's pieces after the first start with the
// quote prefix of the piece before them, which the cut put there.
void join_pieces(TextLine* first) {
  const bool quoted = (first->flags & LINE_QUOTE) != 0;
  std::string prefix = quoted ? first->text.substr(0, FindQuoteEnd(first->text)) : std::string();
  while (!hard_end(first) && first->next != nullptr) {
    TextLine* piece = first->next;
    std::string_view text = piece->text;
    if (quoted && !prefix.empty() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    first->text += text;
    if (quoted) prefix = piece->text.substr(0, FindQuoteEnd(piece->text));
    first->flags = (first->flags & ~LINE_WORD_SPLIT) | (piece->flags & LINE_WORD_SPLIT);
    first->next = piece->next;
    if (piece->next) piece->next->prev = first;
    delete piece;
  }
}

// How a message is read: for the screen, or as stored for storing it
// elsewhere (bytes left as they are, control lines kept for the writer).
enum class ReadFor { screen, storing };

// Steps of reading one line; false when the line is to be hidden.
bool take_line(MessageRecord& msg, std::string& line, ReadState& st, bool echomail, ReadFor purpose) {
  if (line.empty() || line[0] == '\n' || (line.size() == 6 && stricmp(line, "Lines:") == 0)) st.header_ended = true;
  if (line[0] == kCtrl) {
    take_control_line(msg, line, st);
    if (!show_notes()) return purpose == ReadFor::storing;
  }
  if (hidden_trailer(line, st)) return false;
  if (switch_vars.expand_tabs && purpose == ReadFor::screen) expand_tabs(line);
  if (echomail && line.size() > 10 && is_origin_line(line)) take_origin_address(msg, line);
  if ((is_tear_line(line) || is_origin_line(line)) && !show_trailers() && !st.inside_sot()) return false;
  return !take_gated_line(msg, line, st);
}

// The set the message declares in a control line, else the area's.
std::string message_charset(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.empty() || line[0] != kCtrl) continue;
    if (auto set = ControlLineCharset(line)) return *set;
  }
  return AreaCharset(CurArea());
}

void decode_field(std::optional<std::string>& field, std::string_view charset) {
  if (field) field = DecodeText(*field, charset);
}

// Names and subject from their stored bytes into UTF-8, in msg.charset.
void decode_names(MessageRecord& msg) {
  decode_field(msg.from_name, msg.charset);
  decode_field(msg.to_name, msg.charset);
  decode_field(msg.subject, msg.charset);
}

// The stored lines as the reader shows them: in UTF-8, soft returns
// dropped before an SOT line where the set has no character for them.
void decode_lines(std::vector<std::string>& lines, std::string_view charset) {
  bool strip = DropsSoftReturns(charset);
  for (std::string& line : lines) {
    if (starts(line, "\x01SOT:")) strip = false;
    if (strip) std::erase(line, '\x8D');
    line = DecodeText(line, charset);
  }
}

// The text lines of the message whose header was just read, as the base
// gives them. A line too long for the base's buffer comes in pieces
// without line feed; they are joined into the stored line before it is
// looked at, so that reflow cuts it where it would cut any long line, and a
// hidden line (a long SEEN-BY or PATH) is hidden whole.
std::vector<std::string> read_lines(const MsgBaseOps& base, uint32_t n) {
  std::vector<std::string> lines;
  std::optional<std::string> pending;
  for (;;) {
    std::optional<std::string> got = base.ReadText(n);
    if (got) {
      if (pending) {
        *pending += *got;
      } else {
        pending = std::move(got);
      }
      if (pending->empty() || pending->back() != '\n') continue;  // the rest may follow
    }
    if (pending) {
      lines.push_back(std::move(*pending));
      pending.reset();
    }
    if (!got) break;
  }
  base.MsgClose();
  return lines;
}

}  // namespace

MessagePtr readmsg(uint32_t n) {
  const MsgBaseOps& base = CurBase();
  // Soft returns are dropped once the character set is known.
  stripSoft = 0;
  MessagePtr msg = base.ReadHeader(n, RD_WITH_TEXT);
  if (!msg) return nullptr;
  ReadState st;
  TextLine* last = nullptr;
  const bool echomail = CurArea().is(AREA_ECHOMAIL);
  std::vector<std::string> lines = read_lines(base, n);
  msg->charset = message_charset(lines);
  decode_names(*msg);
  decode_lines(lines, msg->charset);
  for (std::string& line : lines)
    if (take_line(*msg, line, st, echomail, ReadFor::screen))
      last = fit_to_screen(append_line(*msg, last, std::move(line)));
  stripSoft = st.sot_seen ? 0 : 1;
  if (set_rcvd) checkrecvd(*msg, n);
  return msg;
}

void refit_text(MessageRecord& msg, int width) {
  for (TextLine* line = msg.text; line != nullptr; line = line->next) {
    join_pieces(line);
    fit_line(line, width);
    while (!hard_end(line) && line->next != nullptr) line = line->next;
  }
}

MessagePtr readmsg_stored(uint32_t n) {
  const MsgBaseOps& base = CurBase();
  const int strip = std::exchange(stripSoft, 0);
  MessagePtr msg = base.ReadHeader(n, RD_WITH_TEXT);
  std::vector<std::string> lines;
  if (msg) lines = read_lines(base, n);
  stripSoft = strip;
  if (!msg) return nullptr;
  msg->charset = message_charset(lines);
  ReadState st;
  TextLine* last = nullptr;
  const bool echomail = CurArea().is(AREA_ECHOMAIL);
  for (std::string& line : lines)
    if (take_line(*msg, line, st, echomail, ReadFor::storing)) last = append_line(*msg, last, std::move(line));
  return msg;
}

void DecodeListHeader(MessageRecord& header) {
  header.charset = AreaCharset(CurArea());
  decode_names(header);
}

bool is_sameaddr(const NetAddress& address) {
  const MsgArea& area = CurArea();
  if (!area.is(AREA_NETMAIL)) return true;
  return address.zone == area.addr.zone && address.net == area.addr.net && address.node == area.addr.node &&
         address.point == area.addr.point;
}

void checkrecvd(MessageRecord& msg, uint32_t n) {
  if (msg.attrib & ATTR_RECEIVED) return;
  ++msg.times_read;
  if (!msg.to_name || !string_vars.username || !same_ignoring_case(*msg.to_name, *string_vars.username)) return;
  if (!is_sameaddr(msg.to_addr)) return;
  const MsgBaseOps& base = CurBase();
  MessagePtr header = base.ReadHeader(n, RD_HEADER_ONLY);
  if (!header) return;
  header->attrib |= ATTR_RECEIVED;
  ++header->times_read;
  // Only a mark that reached the base is shown as made.
  if (base.WriteHeader(*header, WR_HEADER_ONLY) != kWriteOk) return;
  msg.attrib |= ATTR_RECEIVED;
  msg.flags |= MSG_JUST_RECEIVED;
}

void KillTrailingLF(std::optional<std::string>& text) {
  if (!text) return;
  size_t lf = text->find('\n');
  if (lf != std::string::npos) text->resize(lf);
}

int setcwd(std::string_view path) {
  size_t colon = path.find(':');
  if (colon != std::string_view::npos) path = path.substr(colon + 1);
  return chdir(std::string(path).c_str()) == 0 ? 0 : -1;
}

}  // namespace tumek
