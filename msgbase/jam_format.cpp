// The JAM header and subfield forms, the CRC, dates and attribute words,
// and the turning of subfields into control lines and back.
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>

#include "msgbase/fileio.h"
#include "msgbase/jam.h"

namespace tumek {

namespace {

constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};

// Fixed header field offsets.
enum : size_t {
  kRevision = 4, kSubfieldLen = 8, kTimesRead = 12, kMsgIdCrc = 16, kReplyCrc = 20, kReplyTo = 24,
  kReplyFirst = 28, kReplyNext = 32, kDateWritten = 36, kDateReceived = 40, kDateProcessed = 44,
  kNumber = 48, kAttribute = 52, kAttribute2 = 56, kTextOffset = 60, kTextLength = 64, kPasswordCrc = 68,
  kCost = 72,
};

void append32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void append16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

struct AttrPair {
  MsgAttributes fido;
  uint32_t jam;
};
constexpr AttrPair kAttrPairs[] = {
    {ATTR_PRIVATE, JAM_PRIVATE},        {ATTR_CRASH, JAM_CRASH},
    {ATTR_RECEIVED, JAM_READ},          {ATTR_SENT, JAM_SENT},
    {ATTR_FILE_ATTACHED, JAM_FILEATTACH}, {ATTR_IN_TRANSIT, JAM_INTRANSIT},
    {ATTR_ORPHAN, JAM_ORPHAN},          {ATTR_KILL_SENT, JAM_KILLSENT},
    {ATTR_LOCAL, JAM_LOCAL},            {ATTR_HOLD, JAM_HOLD},
    {ATTR_DIRECT, JAM_DIRECT},          {ATTR_FILE_REQUEST, JAM_FILEREQUEST},
    {ATTR_RECEIPT_REQUEST, JAM_RECEIPTREQ},
};

bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Control lines made from subfields, with the prefix each is written with.
struct LineForm {
  uint16_t kind;
  std::string_view prefix;  // after the 01 byte
};
constexpr LineForm kTopLines[] = {
    {JAM_MSGID, "MSGID: "}, {JAM_REPLYID, "REPLY: "}, {JAM_PID, "PID: "}, {JAM_FLAGS, "FLAGS "},
    {JAM_TZUTCINFO, "TZUTC: "},
};

std::string show_3d(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

void add_line(std::string& out, std::string_view prefix, std::string_view data) {
  out += prefix;
  out += data;
  out += '\r';
}

// A stored text line as the writer gives it, without its CR.
void take_line(JamSplitText& s, std::string_view line) {
  if (line.empty() || line[0] != '\x01') {
    if (starts(line, "SEEN-BY:")) {
      std::string_view data = line.substr(8);
      if (!data.empty() && data[0] == ' ') data.remove_prefix(1);
      s.fields.push_back({JAM_SEENBY2D, std::string(data)});
      return;
    }
    s.body += line;
    s.body += '\r';
    return;
  }
  std::string_view kw = line.substr(1);
  for (const LineForm& f : kTopLines) {
    std::string_view bare = f.prefix.substr(0, f.prefix.size() - 1);  // without the blank
    if (starts(kw, bare)) {
      std::string_view data = kw.substr(bare.size());
      while (!data.empty() && data[0] == ' ') data.remove_prefix(1);
      s.fields.push_back({f.kind, std::string(data)});
      return;
    }
  }
  auto value = [&](size_t skip) {
    std::string_view v = kw.substr(skip);
    while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
    return v;
  };
  if (starts(kw, "INTL ")) {
    s.intl = std::string(value(5));
  } else if (starts(kw, "FMPT ") || starts(kw, "TOPT ")) {
    std::string v(value(5));
    int32_t point = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
    (kw[0] == 'F' ? s.fmpt : s.topt) = point;
  } else if (starts(kw, "PATH:")) {
    s.fields.push_back({JAM_PATH2D, std::string(value(5))});
  } else if (starts(kw, "Via ")) {
    s.fields.push_back({JAM_TRACE, std::string(value(4))});
  } else if (starts(kw, "SOT:") || starts(kw, "EOT:")) {
    // They mark a place in the text, so they stay in it.
    s.body += line;
    s.body += '\r';
  } else {
    s.fields.push_back({JAM_FTSKLUDGE, std::string(kw)});
  }
}

}  // namespace

const JamField* JamHeader::find(uint16_t kind) const {
  for (const JamField& f : fields)
    if (f.kind == kind) return &f;
  return nullptr;
}

uint32_t jam_crc(std::string_view text) {
  static const std::array<uint32_t, 256> table = make_crc_table();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(ch)));
    crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

std::string jam_parse_header(std::string_view bytes, JamHeader& out) {
  out = JamHeader{};
  if (bytes.size() < kJamHeaderSize) return "a message header is cut short";
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (std::memcmp(p, kSignature, 4) != 0) return "a message header has a wrong signature";
  out.revision = get16(p + kRevision);
  out.times_read = get32(p + kTimesRead);
  out.msgid_crc = get32(p + kMsgIdCrc);
  out.reply_crc = get32(p + kReplyCrc);
  out.reply_to = get32(p + kReplyTo);
  out.reply_first = get32(p + kReplyFirst);
  out.reply_next = get32(p + kReplyNext);
  out.date_written = get32(p + kDateWritten);
  out.date_received = get32(p + kDateReceived);
  out.date_processed = get32(p + kDateProcessed);
  out.number = get32(p + kNumber);
  out.attribute = get32(p + kAttribute);
  out.attribute2 = get32(p + kAttribute2);
  out.text_offset = get32(p + kTextOffset);
  out.text_length = get32(p + kTextLength);
  out.password_crc = get32(p + kPasswordCrc);
  out.cost = get32(p + kCost);
  const uint32_t stored_len = get32(p + kSubfieldLen);
  std::string damage;
  std::string_view rest = bytes.substr(kJamHeaderSize);
  if (rest.size() < stored_len) damage = "a message header is cut short";
  else rest = rest.substr(0, stored_len);
  while (!rest.empty()) {
    if (rest.size() < kJamSubfieldHead) {
      if (damage.empty()) damage = "a subfield runs past the end of its header";
      break;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(rest.data());
    const uint32_t len = get32(s + 4);
    if (len > rest.size() - kJamSubfieldHead) {
      if (damage.empty()) damage = "a subfield runs past the end of its header";
      break;
    }
    out.fields.push_back({get16(s), std::string(rest.substr(kJamSubfieldHead, len))});
    rest.remove_prefix(kJamSubfieldHead + len);
  }
  return damage;
}

std::string jam_build_header(const JamHeader& h) {
  std::string subs;
  for (const JamField& f : h.fields) {
    append16(subs, f.kind);
    append16(subs, 0);
    append32(subs, static_cast<uint32_t>(f.data.size()));
    subs += f.data;
  }
  std::string out(kSignature, 4);
  append16(out, h.revision);
  append16(out, 0);
  for (uint32_t v : {static_cast<uint32_t>(subs.size()), h.times_read, h.msgid_crc, h.reply_crc, h.reply_to,
                     h.reply_first, h.reply_next, h.date_written, h.date_received, h.date_processed, h.number,
                     h.attribute, h.attribute2, h.text_offset, h.text_length, h.password_crc, h.cost}) {
    append32(out, v);
  }
  return out + subs;
}

std::string jam_text_with_control_lines(const JamHeader& h, std::string_view body) {
  std::string out;
  const JamField* orig = h.find(JAM_OADDRESS);
  const JamField* dest = h.find(JAM_DADDRESS);
  if (orig && dest) {
    auto o = jam_parse_address(orig->data), d = jam_parse_address(dest->data);
    if (o && d) {
      add_line(out, "\x01INTL ", show_3d(*d) + " " + show_3d(*o));
      if (d->point != 0) add_line(out, "\x01TOPT ", std::to_string(d->point));
      if (o->point != 0) add_line(out, "\x01" "FMPT ", std::to_string(o->point));
    }
  }
  for (const LineForm& f : kTopLines) {
    if (const JamField* field = h.find(f.kind)) add_line(out, "\x01" + std::string(f.prefix), field->data);
  }
  for (const JamField& f : h.fields)
    if (f.kind == JAM_FTSKLUDGE) add_line(out, "\x01", f.data);
  out += body;
  if (!out.empty() && out.back() != '\r' && out.back() != '\n') {
    bool trailer = false;
    for (const JamField& f : h.fields) trailer = trailer || f.kind == JAM_SEENBY2D || f.kind == JAM_PATH2D || f.kind == JAM_TRACE;
    if (trailer) out += '\r';
  }
  for (const JamField& f : h.fields)
    if (f.kind == JAM_SEENBY2D) add_line(out, "SEEN-BY: ", f.data);
  for (const JamField& f : h.fields)
    if (f.kind == JAM_PATH2D) add_line(out, "\x01PATH: ", f.data);
  for (const JamField& f : h.fields)
    if (f.kind == JAM_TRACE) add_line(out, "\x01Via ", f.data);
  return out;
}

JamSplitText jam_split_text(std::string_view stored) {
  JamSplitText s;
  while (!stored.empty()) {
    size_t cr = stored.find('\r');
    std::string_view line = stored.substr(0, cr);
    if (cr == std::string_view::npos) {
      s.body += line;  // a last line without its CR stays so
      break;
    }
    take_line(s, line);
    stored.remove_prefix(cr + 1);
  }
  return s;
}

uint32_t jam_attributes(MsgAttributes fido) {
  uint32_t jam = 0;
  for (const AttrPair& p : kAttrPairs)
    if (fido & p.fido) jam |= p.jam;
  return jam;
}

MsgAttributes fido_attributes(uint32_t jam) {
  MsgAttributes fido = 0;
  for (const AttrPair& p : kAttrPairs)
    if (jam & p.jam) fido |= p.fido;
  return fido;
}

uint32_t jam_merge_attributes(uint32_t stored, MsgAttributes fido) {
  uint32_t mapped = 0;
  for (const AttrPair& p : kAttrPairs) mapped |= p.jam;
  return (stored & ~mapped) | jam_attributes(fido);
}

std::optional<NetAddress> jam_parse_address(std::string_view text) {
  NetAddress a;
  a.flags = NetAddress::fidonet;
  size_t at = text.find('@');
  if (at != std::string_view::npos) {
    if (at + 1 < text.size()) a.domain = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  int32_t* parts[] = {&a.zone, &a.net, &a.node, &a.point};
  const char seps[] = {':', '/', '.', '\0'};
  size_t i = 0;
  // A zone may be left out ("250/100"), as in PATH and SEEN-BY entries.
  for (int part = text.find(':') == std::string_view::npos ? 1 : 0; part < 4; ++part) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      v = v * 10 + (text[i++] - '0');
      if (v > INT32_MAX) return std::nullopt;
    }
    *parts[part] = static_cast<int32_t>(v);
    if (i == text.size()) return part >= 2 ? std::optional<NetAddress>(a) : std::nullopt;
    if (text[i] != seps[part]) return std::nullopt;
    ++i;
  }
  return std::nullopt;
}

time_t jam_to_time(uint32_t stored) {
  if (stored == 0) return 0;
  // The time at which the local clock read `stored`: stored less the
  // offset from UTC then, found in two steps since the offset at the first
  // guess may be the other side of a change of summer time. (mktime would
  // look for a changed time zone file on every call, one message at a time.)
  const time_t wall = stored;
  time_t t = wall;
  for (int step = 0; step < 2; ++step) {
    struct tm tm {};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    t = wall - tm.tm_gmtoff;
  }
  return t;
}

uint32_t time_to_jam(time_t t) {
  if (t <= 0) return 0;
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  const time_t v = timegm(&tm);
  return v <= 0 || v > static_cast<time_t>(UINT32_MAX) ? 0 : static_cast<uint32_t>(v);
}

}  // namespace tumek
