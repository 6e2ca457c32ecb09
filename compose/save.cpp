// Saving with carbon copies and crossposts.
#include "compose/save.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "compose/name_lookup.h"
#include "config/area.h"
#include "config/settings.h"
#include "core/strextra.h"
#include "msgtext/writemail.h"
#include "reader/area_switch.h"

namespace tumek {

int scan_base = 0;
SavedCopy last_saved_copy;

namespace {

// A write of the save under way that the user gave up after an error.
bool write_given_up = false;

constexpr std::string_view kCcPrefix = "      CC'd to: ";
constexpr std::string_view kCrosspostPrefix = " * Crossposted in area ";

bool starts_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncmpi(text, prefix, prefix.size()) == 0;
}

std::string_view first_text(const MessageRecord& msg) {
  return msg.text != nullptr ? std::string_view(msg.text->text) : std::string_view();
}

// Any "?c:" line: the first one decides the kind, the rest only add names.
bool is_copy_line(std::string_view text) {
  return text.size() >= 3 && std::tolower(static_cast<unsigned char>(text[1])) == 'c' && text[2] == ':';
}

// 'c', 'v' or 'b' for a text that starts with carbon-copy lines, else 0.
char copy_kind(std::string_view text) {
  for (std::string_view kind : {"cc:", "vc:", "bc:"}) {
    if (starts_ci(text, kind)) return kind[0];
  }
  return 0;
}

bool ends_paragraph(const TextLine* line) { return line->text.find('\n') != std::string::npos; }

// The lines of the paragraph that starts at `line`: a command too long for
// one line was wrapped by the editor onto the next ones.
const TextLine* paragraph_end(const TextLine* line) {
  while (!ends_paragraph(line) && line->next != nullptr) line = line->next;
  return line;
}

// True when text follows the command lines at the top of the message; a
// message of command lines alone is never stored.
bool text_follows(const MessageRecord& msg, bool (*is_command)(std::string_view)) {
  for (const TextLine* l = msg.text; l != nullptr; l = paragraph_end(l)->next) {
    if (!is_command(l->text)) return true;
  }
  return false;
}

// Takes the first paragraph of the text (a command) out of the message and
// gives its text without line feeds.
std::string take_first_paragraph(MessageRecord& msg) {
  std::string command;
  TextLine* line = msg.text;
  while (line != nullptr) {
    const bool last = ends_paragraph(line);
    std::string_view t = line->text;
    command.append(t.substr(0, t.find('\n')));
    TextLine* next = line->next;
    msg.text = next;
    deleteCrapLine(line);
    line = next;
    if (last) break;
  }
  if (msg.text != nullptr) msg.text->prev = nullptr;
  return command;
}

std::string trimmed(std::string_view text) {
  std::string out(striplwhite(text));
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// The text after a command ("cc:", "xc:") and the blanks behind it.
std::string_view command_operand(std::string_view command) { return striplwhite(command.substr(3)); }

std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t comma = text.find(',');
    std::string part = trimmed(text.substr(0, comma));
    if (!part.empty()) parts.push_back(std::move(part));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

void make_gated(NetAddress& address, std::string_view text) {
  address.flags &= ~(NetAddress::fake | NetAddress::fidonet);
  if (!text.empty() && text[0] == '@') {
    address.flags |= NetAddress::bangpath;
    address.domain = std::string(text.substr(1));
  } else {
    address.flags |= NetAddress::internet;
    address.domain = std::string(text);
  }
}

// One addressee. An address nothing was found for is the area's own, so
// that no copy goes out to a node that does not exist.
CcEntry parse_entry(std::string_view entry, bool from_file) {
  CcEntry cc;
  if (entry.find('@') != std::string_view::npos) {
    make_gated(cc.address, entry);
    cc.name = std::string(from_file && entry[0] == '@' ? entry.substr(1) : entry);
    return cc;
  }
  if (const size_t bang = entry.find('!'); bang != std::string_view::npos) {
    cc.name = trimmed(entry.substr(0, bang));
    cc.address = parsenode(trimmed(entry.substr(bang + 1)));
  } else {
    cc.address.flags |= NetAddress::fake;
    cc.name = addr_lookup(entry, cc.address);
    if (cc.name.find('@') != std::string::npos) make_gated(cc.address, cc.name);
  }
  if (cc.address.has(NetAddress::fake)) cc.address = CurArea().addr;
  return cc;
}

void add_entries(std::string_view command, std::vector<CcEntry>& list) {
  const std::string_view operand = command_operand(command);
  if (!operand.empty() && operand[0] == '~') {
    GetFileCCs(trimmed(operand.substr(1)), list);
    return;
  }
  for (const std::string& entry : split_commas(operand)) list.push_back(parse_entry(entry, false));
}

// Block lines: the names after `prefix`, separated by ", ", a new line
// (indented as far as the prefix reaches) before a name that would reach
// `margin`. Every line but the last ends in a line feed.
std::vector<std::string> block_lines(std::string_view prefix, const std::vector<std::string>& names, size_t extra) {
  const size_t margin = static_cast<size_t>(std::max(switch_vars.right_margin, 1));
  std::vector<std::string> lines{std::string(prefix)};
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& line = lines.back();
    if (line.size() > prefix.size() && line.size() + names[i].size() + extra >= margin) {
      line += '\n';
      lines.push_back(std::string(prefix.size(), ' '));
    }
    lines.back() += names[i];
    if (i + 1 < names.size()) lines.back() += ", ";
  }
  return lines;
}

// Puts `lines` and a line holding only a line feed at the top of the text.
void put_on_top(MessageRecord& msg, std::vector<std::string> lines) {
  lines.push_back("\n");
  TextLine* after = nullptr;
  TextLine* first = nullptr;
  for (const std::string& text : lines) {
    after = InsertAfter(after, text);
    if (first == nullptr) first = after;
  }
  after->next = msg.text;
  if (msg.text != nullptr) msg.text->prev = after;
  msg.text = first;
}

bool has_at(const std::string& name) { return name.find('@') != std::string::npos; }

// Internet addressees are listed as they are; their copies go to the
// gateway's user.
void address_gated_copies(std::vector<CcEntry>& list) {
  const std::string gate_name = string_vars.uucp_name.value_or("UUCP");
  for (CcEntry& cc : list) {
    if (has_at(cc.name)) cc.name = gate_name;
  }
}

// The writer leaves its control lines at the top of the text; the next
// command line or copy must find the text as the user wrote it.
int store(MessageRecord& msg) {
  const int written = writemsg(msg);
  if (!written) write_given_up = true;
  StripKludges(msg);
  return written;
}

uint32_t next_number() {
  const MsgArea& area = CurArea();
  return CurBase().MsgnToUid(area.msg_count) + 1;
}

void note_copy(const MessageRecord& msg) {
  if (last_saved_copy.msgnum != 0) return;
  last_saved_copy.area = switch_vars.current_area;
  last_saved_copy.msgnum = msg.msgnum;
}

void store_carbon_copies(MessageRecord& msg, char kind) {
  msg.reply.reset();
  const bool raw = switch_vars.SaveCC && switch_vars.RawCC;
  if (raw) {
    msg.attrib |= ATTR_SENT;
    store(msg);
    msg.attrib |= ATTR_KILL_SENT;
  }
  msg.attrib &= ~ATTR_SENT;

  std::vector<CcEntry> list{{msg.to_name.value_or(""), msg.to_addr}};
  while (is_copy_line(first_text(msg))) add_entries(take_first_paragraph(msg), list);
  if (kind == 'v') {
    CreateVerboseCC(msg, list);
  } else if (kind == 'c') {
    CreateNormalCC(msg, list);
  }

  msg.msgid.reset();
  uint32_t number = next_number();
  msg.flags |= MSG_NEW;
  for (size_t i = 0; i < list.size(); ++i) {
    msg.to_name = getstring(list[i].name);
    msg.to_addr = list[i].address;
    msg.msgnum = number;
    msg.msgid.reset();
    if (store(msg) && i == 0) note_copy(msg);
    number = std::max(number, msg.msgnum) + 1;
    if (i == 0 && switch_vars.SaveCC && !switch_vars.RawCC) msg.attrib |= ATTR_KILL_SENT;
  }
}

// Stores the message in the current area: as it is, or as carbon copies.
void save_here(MessageRecord& msg) {
  const char kind = copy_kind(first_text(msg));
  if (kind == 0) {
    if (store(msg)) note_copy(msg);
  } else if (text_follows(msg, is_copy_line)) {
    store_carbon_copies(msg, kind);
  } else {
    while (msg.text != nullptr) take_first_paragraph(msg);
    return;
  }
  scan_base = 1;
}

bool is_crosspost_line(std::string_view text) { return starts_ci(text, "xc:"); }

int find_area(std::string_view tag) {
  for (size_t i = 0; i < arealist.size(); ++i) {
    if (stricmp(arealist[i].tag, tag) == 0) return static_cast<int>(i);
  }
  return -1;
}

void add_tags(std::string_view command, std::vector<std::string>& tags) {
  for (const std::string& part : split_commas(command_operand(command))) {
    std::string tag = to_upper(part);
    // An area named twice would get the message twice, a dupe to every tosser.
    const bool known = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return stricmp(t, tag) == 0; });
    if (!known) tags.push_back(std::move(tag));
  }
}

// What storing carbon copies changes in the record, kept so that every area
// of a crosspost gets its copies from the message as written.
class CopySource {
 public:
  explicit CopySource(const MessageRecord& msg)
      : to_name_(msg.to_name), to_addr_(msg.to_addr), reply_(msg.reply), attrib_(msg.attrib) {
    for (const TextLine* l = msg.text; l != nullptr; l = l->next) lines_.push_back({l->text, l->flags});
  }
  void restore(MessageRecord& msg) const {
    msg.to_name = to_name_;
    msg.to_addr = to_addr_;
    msg.reply = reply_;
    msg.attrib = attrib_;
    msg.text = clearbuffer(msg.text);
    TextLine* last = nullptr;
    for (const auto& [text, flags] : lines_) {
      last = InsertAfter(last, text);
      last->flags = flags;
      if (msg.text == nullptr) msg.text = last;
    }
  }

 private:
  std::optional<std::string> to_name_;
  NetAddress to_addr_;
  std::optional<std::string> reply_;
  MsgAttributes attrib_;
  std::vector<std::pair<std::string, uint32_t>> lines_;
};

}  // namespace

bool save(MessageRecord& msg) {
  do_lookup = 1;
  last_saved_copy = {};
  write_given_up = false;
  if ((msg.flags & MSG_NEW) && is_crosspost_line(first_text(msg)) && !CurArea().is(AREA_NETMAIL)) {
    crosspost(msg);
  } else {
    save_here(msg);
  }
  return !write_given_up;
}

void crosspost(MessageRecord& msg) {
  const int start = switch_vars.current_area;
  std::vector<std::string> tags{CurArea().tag};
  if (!text_follows(msg, is_crosspost_line)) {
    while (msg.text != nullptr) take_first_paragraph(msg);
    return;
  }
  while (is_crosspost_line(first_text(msg))) add_tags(take_first_paragraph(msg), tags);
  if (!starts_ci(first_text(msg), "cc:")) put_on_top(msg, block_lines(kCrosspostPrefix, tags, 3));
  msg.flags |= MSG_NEW;
  const CopySource source(msg);
  for (const std::string& tag : tags) {
    const int index = find_area(tag);
    if (index < 0 || !arealist[static_cast<size_t>(index)].is(AREA_ECHOMAIL)) continue;
    set_area(index);
    // The open-error box may have sent the user to another area.
    if (switch_vars.current_area != index || !CurArea().status) continue;
    msg.from_addr = CurArea().addr;
    msg.msgnum = next_number();
    msg.msgid.reset();
    source.restore(msg);
    const SavedCopy before = last_saved_copy;
    last_saved_copy = {};
    if (starts_ci(first_text(msg), "cc:")) {
      save_here(msg);
    } else if (store(msg)) {
      note_copy(msg);
    }
    // Only the copy in the area the message was written in is linked.
    if (index != start) last_saved_copy = before;
  }
  scan_base = 1;
}

void GetFileCCs(std::string_view file_name, std::vector<CcEntry>& list) {
  std::ifstream in{std::string(file_name)};
  std::string line;
  while (std::getline(in, line)) {
    const std::string entry = trimmed(line);
    if (entry.empty() || entry[0] == ';') continue;
    list.push_back(parse_entry(entry, true));
  }
}

void CreateNormalCC(MessageRecord& msg, std::vector<CcEntry>& list) {
  if (list.empty()) return;
  std::vector<std::string> names;
  for (size_t i = 1; i < list.size(); ++i) names.push_back(list[i].name);
  std::vector<std::string> lines{"* Original to: " + list[0].name + " at " + show_address(list[0].address) + "\n"};
  for (std::string& l : block_lines(kCcPrefix, names, 0)) lines.push_back(std::move(l));
  put_on_top(msg, std::move(lines));
  address_gated_copies(list);
}

void CreateVerboseCC(MessageRecord& msg, std::vector<CcEntry>& list) {
  std::vector<std::string> lines{" * Message was carbon-copied to:\n"};
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    lines.push_back(has_at(it->name) ? "     " + it->name + "\n"
                                     : "     " + it->name + " at " + show_address(it->address) + "\n");
  }
  put_on_top(msg, std::move(lines));
  address_gated_copies(list);
}

}  // namespace tumek
