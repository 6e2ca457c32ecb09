// Owner of the open JAM base: its files, the numbers of its live messages,
// the text of the message being read and the message being written.
#include "msgbase/jam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <tuple>

#include "config/settings.h"
#include "core/normalc.h"
#include "msgbase/fileio.h"
#include "msgbase/held_text.h"
#include "msgbase/readwindow.h"

namespace tumek {

namespace {

constexpr uint32_t kMaxSubfieldBytes = 1u << 20;
constexpr uint32_t kMaxChain = 100000;  // reply chains are walked at most this far
constexpr mode_t kFileMode = 0644;
constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};

// Header block fields.
enum : size_t { kInfoCreated = 4, kInfoMods = 8, kInfoActive = 12, kInfoPassword = 16, kInfoFirst = 20 };
constexpr size_t kInfoUsed = 24;

int lock_wait_ms = 3000;
std::string error_text;

// Reads trust the windows this long before they look for changes.
constexpr std::chrono::milliseconds kTrustWindows{200};

struct Base {
  std::string path;  // without extension
  bool open = false;
  bool writable = false;
  uint32_t first = 1;  // number of the first index entry
  uint32_t count = 0;
  bool contiguous = true;  // the live numbers are first .. first + count - 1
  std::vector<uint32_t> numbers;  // otherwise these, ascending
  UniqueFd jhr, jdx, jdt;
  bool jdt_writable = false;  // reading opens the text file read-only
  ReadWindow jhr_window, jdx_window, jdt_window;
  bool changing = false;  // the lock is held: every read goes to the files
  std::chrono::steady_clock::time_point trusted_until;
};
Base base;

std::string_view read_window(ReadWindow& w, const UniqueFd& fd, off_t offset, size_t len) {
  return w.get(fd.get(), offset, len, !base.changing);
}

void drop_windows() {
  base.jhr_window.drop();
  base.jdx_window.drop();
  base.jdt_window.drop();
}

// Another program may have changed the files since the windows were read;
// a burst of reads (a list, a search) trusts them for a moment.
void check_windows() {
  const auto now = std::chrono::steady_clock::now();
  if (now < base.trusted_until) return;
  if (base.jhr.valid()) base.jhr_window.check(base.jhr.get());
  if (base.jdx.valid()) base.jdx_window.check(base.jdx.get());
  if (base.jdt.valid()) base.jdt_window.check(base.jdt.get());
  base.trusted_until = now + kTrustWindows;
}

HeldText reader;

// The header fields of the message being written, as the caller gave them.
struct Draft {
  std::optional<std::string> from_name, to_name, subject;
  time_t date_written = 0, date_arrived = 0;
  MsgAttributes attrib = 0;
  int32_t times_read = 0, cost = 0;
  uint32_t reply_to = 0;  // stored number
  NetAddress from_addr, to_addr;
};

struct Writer {
  bool active = false;
  bool is_new = false;
  bool locked = false;
  uint32_t number = 0;
  Draft draft;
  std::string text;
};
Writer writer;

bool have_current_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

std::string file_of(std::string_view ext) { return base.path + std::string(ext); }

// Damage is kept as the first fault seen; it blocks every write.
std::string damage;

void note_damage(const std::string& what, std::string_view file) {
  if (damage.empty()) damage = "JAM base damaged: " + what + " (" + std::string(file) + ")";
  error_text = damage;
}

Draft draft_of(const MessageRecord& msg) {
  return Draft{.from_name = msg.from_name, .to_name = msg.to_name, .subject = msg.subject,
               .date_written = msg.date_written, .date_arrived = msg.date_arrived, .attrib = msg.attrib,
               .times_read = msg.times_read, .cost = msg.cost, .reply_to = JamMsgnToUid(msg.reply_to),
               .from_addr = msg.from_addr, .to_addr = msg.to_addr};
}

// ---- reading ----

struct Info {
  uint32_t active = 0;
  uint32_t first = 1;
};

std::optional<Info> info_of(const uint8_t (&b)[kInfoUsed]) {
  if (std::memcmp(b, kSignature, 4) != 0) return std::nullopt;
  return Info{.active = get32(b + kInfoActive), .first = get32(b + kInfoFirst)};
}

std::optional<Info> read_info() {
  uint8_t b[kInfoUsed];
  if (read_at(base.jhr.get(), b, sizeof b, 0) != sizeof b) return std::nullopt;
  return info_of(b);
}

// Opens a file only to read a little of it. Nothing blocks: a named pipe
// opens at once, and reading one (or a directory) fails; the readers stop
// after a bounded amount, should it be an endless device.
int open_to_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// The header blocks of the bases scanned, kept while their files are
// unchanged.
StampedReads scanned_info;

// The header block of a base that is not open.
std::optional<Info> read_info_of(const std::string& path) {
  const auto kept = scanned_info.get(path + ".jhr", "", [](int fd) -> std::optional<std::string> {
    std::string b(kInfoUsed, '\0');
    if (read_at_least(fd, b.data(), b.size(), b.size(), 0) != b.size()) return std::nullopt;
    return b;
  });
  if (!kept) return std::nullopt;
  uint8_t b[kInfoUsed];
  std::memcpy(b, kept->data(), sizeof b);
  return info_of(b);
}

// The header offset of an index entry; kJamNone for a deleted or missing one.
uint32_t index_offset(uint32_t number) {
  if (number < base.first || !base.jdx.valid()) return kJamNone;
  const off_t pos = static_cast<off_t>(number - base.first) * static_cast<off_t>(kJamIndexSize);
  const std::string_view e = read_window(base.jdx_window, base.jdx, pos, kJamIndexSize);
  if (e.size() != kJamIndexSize) return kJamNone;
  return get32(reinterpret_cast<const uint8_t*>(e.data()) + 4);
}

// The header at `offset`, with what is wrong with it.
std::optional<JamHeader> header_at(uint32_t offset, std::string& wrong) {
  std::string_view head = read_window(base.jhr_window, base.jhr, offset, kJamHeaderSize);
  if (offset < kJamInfoSize || head.size() < kJamHeaderSize) {
    wrong = "an index entry points past the end of the header file";
    return std::nullopt;
  }
  const uint32_t sub = get32(reinterpret_cast<const uint8_t*>(head.data()) + 8);
  head = read_window(base.jhr_window, base.jhr, offset, kJamHeaderSize + std::min(sub, kMaxSubfieldBytes));
  JamHeader h;
  wrong = jam_parse_header(head, h);
  if (head.size() < kJamHeaderSize || std::memcmp(head.data(), kSignature, 4) != 0) return std::nullopt;
  return h;
}

struct Located {
  uint32_t offset;
  JamHeader h;
  std::string wrong;  // what is damaged in it
};

std::optional<Located> locate(uint32_t number, bool report) {
  const uint32_t offset = index_offset(number);
  if (offset == kJamNone) return std::nullopt;
  std::string wrong;
  auto h = header_at(offset, wrong);
  if (report && !wrong.empty()) note_damage(wrong, file_of(".jhr"));
  if (!h) return std::nullopt;
  return Located{offset, std::move(*h), std::move(wrong)};
}

// The numbers of the live messages: every index entry when the header
// block's count says all are live, else the entries that point at a
// header, less those whose header is marked deleted.
void count_messages() {
  base.count = 0;
  base.contiguous = true;
  base.numbers.clear();
  base.first = 1;
  if (!base.jhr.valid()) return;
  const auto info = read_info();
  if (!info) note_damage("the header block has a wrong signature", file_of(".jhr"));
  else if (info->first != 0) base.first = info->first;
  if (!base.jdx.valid()) return;
  const off_t size = file_size(base.jdx.get());
  if (size < 0) return;
  if (size % static_cast<off_t>(kJamIndexSize) != 0) note_damage("the index ends in a part of an entry", file_of(".jdx"));
  const auto entries = static_cast<uint32_t>(std::min<off_t>(size / static_cast<off_t>(kJamIndexSize), UINT32_MAX - base.first));
  if (info && info->active == entries) {
    base.count = entries;
    return;
  }
  std::string all(static_cast<size_t>(entries) * kJamIndexSize, '\0');
  all.resize(read_at(base.jdx.get(), all.data(), all.size(), 0));
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  base.contiguous = false;
  for (uint32_t i = 0; i < all.size() / kJamIndexSize; ++i) {
    if (get32(p + i * kJamIndexSize + 4) != kJamNone) base.numbers.push_back(base.first + i);
  }
  if (!info || info->active != base.numbers.size()) {
    std::erase_if(base.numbers, [](uint32_t n) {
      auto at = locate(n, true);
      return at && (at->h.attribute & JAM_DELETED);
    });
  }
  base.count = static_cast<uint32_t>(base.numbers.size());
}

void fill_record(MessageRecord& msg, const JamHeader& h, int mode) {
  auto text_of = [&](uint16_t kind) {
    const JamField* f = h.find(kind);
    return f ? f->data : std::string();
  };
  msg.msgnum = h.number;
  msg.from_name = text_of(JAM_SENDERNAME);
  msg.to_name = text_of(JAM_RECEIVERNAME);
  msg.subject = text_of(JAM_SUBJECT);
  msg.date_written = jam_to_time(h.date_written);
  msg.date_arrived = jam_to_time(h.date_processed);
  msg.times_read = static_cast<int32_t>(std::min<uint32_t>(h.times_read, INT32_MAX));
  msg.cost = static_cast<int32_t>(std::min<uint32_t>(h.cost, INT32_MAX));
  msg.attrib = fido_attributes(h.attribute);
  const int32_t zone = have_current_area() ? CurArea().addr.zone : 0;
  auto address = [&](uint16_t kind) {
    const JamField* f = h.find(kind);
    auto a = f ? jam_parse_address(f->data) : std::nullopt;
    if (!a) return NetAddress{.zone = zone, .net = 0, .node = 0, .point = 0, .domain = std::nullopt,
                              .flags = NetAddress::fidonet};
    if (a->zone == 0) a->zone = zone;
    return *a;
  };
  msg.from_addr = address(JAM_OADDRESS);
  msg.to_addr = address(JAM_DADDRESS);
  if (mode == RD_LIST) return;
  if (mode == RD_HEADER_ONLY) {
    // The header's fields are the control values: no text read is needed.
    if (const JamField* f = h.find(JAM_MSGID)) msg.msgid = f->data;
    if (const JamField* f = h.find(JAM_REPLYID)) msg.reply = f->data;
    msg.flags |= MSG_IDS_IN_HEADER;
  }
  msg.reply_to = JamUidToMsgn(h.reply_to);
  // The answers: the first reply, then along the answers' next-reply links.
  uint32_t next = h.reply_first;
  for (int i = 0; i < kMaxReplies && next != 0; ++i) {
    msg.replies[static_cast<size_t>(i)] = JamUidToMsgn(next);
    auto at = i + 1 < kMaxReplies ? locate(next, false) : std::nullopt;
    next = at ? at->h.reply_next : 0;
  }
}

// The stored text, valid until the next read; `wrong` says what is damaged
// when it is not whole.
std::string_view read_body(const JamHeader& h, std::string& wrong) {
  if (!base.jdt.valid()) {
    int fd = open_regular(file_of(".jdt"), O_RDONLY);
    if (fd < 0) {
      if (h.text_length != 0) {
        wrong = "the text file is missing";
        note_damage(wrong, file_of(".jdt"));
      }
      return {};
    }
    base.jdt.reset(fd);
    base.jdt_writable = false;
    base.jdt_window.drop();
  }
  const std::string_view body = read_window(base.jdt_window, base.jdt, h.text_offset, h.text_length);
  // An empty text says nothing of its offset; the file's size does.
  const bool past_end = h.text_length == 0 ? static_cast<off_t>(h.text_offset) > file_size(base.jdt.get())
                                           : body.size() < h.text_length;
  if (past_end) {
    wrong = "the text runs past the end of the text file";
    note_damage(wrong, file_of(".jdt"));
  }
  return body;
}

void reset_reader() { reader.Clear(); }

// ---- writing ----

bool lock_base() {
  switch (lock_first_byte(base.jhr.get(), lock_wait_ms)) {
    case LockResult::locked:
      base.changing = true;
      drop_windows();
      return true;
    case LockResult::busy:
      error_text = "the JAM base " + base.path + " stays locked by another program; nothing was written";
      return false;
    case LockResult::failed: break;
  }
  error_text = "the JAM base " + base.path + " cannot be locked: " + std::strerror(errno);
  return false;
}

void unlock_base() {
  unlock_first_byte(base.jhr.get());
  // What was read before and during the change is not what the files hold.
  base.changing = false;
  drop_windows();
}

// Opens the base's files; false (with the reason) when .jhr exists but
// cannot be used. A missing .jhr is an empty base.
bool open_files() {
  base.writable = true;
  int fd = open_rw_or_ro(file_of(".jhr"), base.writable);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error_text = "cannot open " + file_of(".jhr") + ": " + std::strerror(errno);
    return false;
  }
  base.jhr.reset(fd);
  fd = open_rw_or_ro(file_of(".jdx"), base.writable);
  if (fd < 0) note_damage("the index file is missing", file_of(".jdx"));
  else base.jdx.reset(fd);
  return true;
}

// A new base: the header block is written under a temporary name and linked
// into place, so that nobody sees a part of it; the other files are made
// empty where they are missing.
bool create_base() {
  std::string block(kJamInfoSize, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  std::memcpy(b, kSignature, 4);
  put32(b + kInfoCreated, time_to_jam(time(nullptr)));
  put32(b + kInfoPassword, kJamNone);
  put32(b + kInfoFirst, 1);
  const std::string temp = file_of(".jhr.new");
  ::unlink(temp.c_str());
  {
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!fd.valid() || !write_at(fd.get(), block.data(), block.size(), 0) || !fd.reset()) {
      ::unlink(temp.c_str());
      error_text = "cannot create the JAM base " + base.path + ": " + std::strerror(errno);
      return false;
    }
  }
  const bool linked = ::link(temp.c_str(), file_of(".jhr").c_str()) == 0 || errno == EEXIST;
  ::unlink(temp.c_str());
  if (!linked) {
    error_text = "cannot create the JAM base " + base.path + ": " + std::strerror(errno);
    return false;
  }
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
    UniqueFd fd(::open(file_of(ext).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
    if (!fd.valid()) {
      error_text = "cannot create " + file_of(ext) + ": " + std::strerror(errno);
      return false;
    }
  }
  base.jhr.reset();
  base.jdx.reset();
  return open_files() && base.jhr.valid();
}

// Takes the lock for a change and reads the base afresh: a tosser may have
// added messages since it was opened. False, with nothing changed, when the
// base is damaged, read-only or stays locked.
bool begin_change(bool may_create) {
  if (!base.open) {
    error_text = "no JAM base is open";
    return false;
  }
  if (!base.jhr.valid() && !(may_create && create_base())) {
    if (!may_create) error_text = "the JAM base " + base.path + " does not exist";
    return false;
  }
  if (!damage.empty()) {
    error_text = damage + "; nothing was written";
    return false;
  }
  if (!base.writable || !base.jdx.valid()) {
    error_text = "the JAM base " + base.path + " cannot be written";
    return false;
  }
  // A message read before this change left the text file open read-only.
  if (!base.jdt.valid() || !base.jdt_writable) {
    int fd = open_regular(file_of(".jdt"), O_RDWR | O_CREAT, kFileMode);
    if (fd < 0) {
      error_text = "cannot open " + file_of(".jdt") + ": " + std::strerror(errno);
      return false;
    }
    base.jdt.reset(fd);
    base.jdt_writable = true;
  }
  if (!lock_base()) return false;
  const auto info = read_info();
  const off_t jdx_size = file_size(base.jdx.get());
  if (!info || jdx_size < 0 || jdx_size % static_cast<off_t>(kJamIndexSize) != 0 ||
      file_size(base.jhr.get()) < static_cast<off_t>(kJamInfoSize)) {
    unlock_base();
    note_damage("the header block or the index is not whole", file_of(".jhr"));
    error_text = damage + "; nothing was written";
    return false;
  }
  base.first = info->first != 0 ? info->first : 1;
  return true;
}

bool write_word(uint32_t offset, size_t field, uint32_t value) {
  uint8_t b[4];
  put32(b, value);
  return write_at(base.jhr.get(), b, sizeof b, static_cast<off_t>(offset) + static_cast<off_t>(field));
}

// Adds `delta` to the active count and one to the change counter, read
// afresh under the lock. Both words go out in one write: a program that
// reads the header block without the lock sees them both old or both new.
bool bump_info(int delta) {
  uint8_t b[kInfoUsed];
  if (read_at(base.jhr.get(), b, sizeof b, 0) != sizeof b) return false;
  static_assert(kInfoActive == kInfoMods + 4);
  uint8_t words[8];
  put32(words, get32(b + kInfoMods) + 1);
  const uint32_t active = get32(b + kInfoActive);
  put32(words + 4, delta < 0 && active == 0 ? 0 : active + static_cast<uint32_t>(delta));
  return write_at(base.jhr.get(), words, sizeof words, kInfoMods);
}

bool write_index(uint32_t number, uint32_t crc, uint32_t offset) {
  uint8_t e[kJamIndexSize];
  put32(e, crc);
  put32(e + 4, offset);
  const off_t pos = static_cast<off_t>(number - base.first) * static_cast<off_t>(kJamIndexSize);
  return write_at(base.jdx.get(), e, sizeof e, pos);
}

// An address subfield: zone:net/node, with .point when there is one.
std::string address_field(const NetAddress& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

void set_field(std::vector<JamField>& fields, uint16_t kind, std::string data) {
  for (JamField& f : fields) {
    if (f.kind == kind) {
      f.data = std::move(data);
      return;
    }
  }
  fields.push_back({kind, std::move(data)});
}

bool is_netmail_area() { return have_current_area() && CurArea().is(AREA_NETMAIL); }

// The addresses of a written message: the header's, with zones and nets
// from an INTL line and points from FMPT and TOPT (the header may carry
// routed addresses; the control lines carry the real ones).
void put_addresses(std::vector<JamField>& fields, const Draft& d, const JamSplitText& split) {
  NetAddress from = d.from_addr, to = d.to_addr;
  if (split.intl) {
    const std::string& intl = *split.intl;
    const size_t blank = intl.find(' ');
    auto dest = jam_parse_address(std::string_view(intl).substr(0, blank));
    auto orig = blank == std::string::npos ? std::nullopt : jam_parse_address(std::string_view(intl).substr(blank + 1));
    if (dest) std::tie(to.zone, to.net, to.node) = std::tie(dest->zone, dest->net, dest->node);
    if (orig) std::tie(from.zone, from.net, from.node) = std::tie(orig->zone, orig->net, orig->node);
  }
  const bool net = is_netmail_area();
  if (net) {
    from.point = split.fmpt.value_or(0);
    to.point = split.topt.value_or(0);
  }
  if (from.zone != 0 || from.net != 0 || from.node != 0) set_field(fields, JAM_OADDRESS, address_field(from));
  if (net) set_field(fields, JAM_DADDRESS, address_field(to));
}

// The control-line subfields of `split` in place of `h`'s; SEEN-BY, PATH
// and Via subfields are replaced only when the text brings its own (a text
// shown without them must not lose them).
void put_text_fields(JamHeader& h, const JamSplitText& split) {
  auto from_text = [](uint16_t k) {
    return k == JAM_MSGID || k == JAM_REPLYID || k == JAM_PID || k == JAM_FLAGS || k == JAM_TZUTCINFO ||
           k == JAM_FTSKLUDGE;
  };
  auto trailer = [](uint16_t k) { return k == JAM_SEENBY2D || k == JAM_PATH2D || k == JAM_TRACE; };
  bool new_trailer = false;
  for (const JamField& f : split.fields) new_trailer = new_trailer || trailer(f.kind);
  std::erase_if(h.fields, [&](const JamField& f) { return from_text(f.kind) || (new_trailer && trailer(f.kind)); });
  for (const JamField& f : split.fields) {
    if (from_text(f.kind) || trailer(f.kind)) h.fields.push_back(f);
  }
  const JamField* msgid = h.find(JAM_MSGID);
  const JamField* reply = h.find(JAM_REPLYID);
  h.msgid_crc = msgid ? jam_crc(msgid->data) : kJamNone;
  h.reply_crc = reply ? jam_crc(reply->data) : kJamNone;
}

uint32_t area_type_bits() {
  if (!have_current_area()) return JAM_TYPELOCAL;
  const MsgArea& a = CurArea();
  if (a.is(AREA_NETMAIL)) return JAM_TYPENET;
  if (a.is(AREA_ECHOMAIL)) return JAM_TYPEECHO;
  return JAM_TYPELOCAL;
}

JamHeader new_header(const Draft& d, const JamSplitText& split, uint32_t number) {
  JamHeader h;
  h.number = number;
  h.times_read = static_cast<uint32_t>(std::max(d.times_read, 0));
  h.cost = static_cast<uint32_t>(std::max(d.cost, 0));
  h.date_written = time_to_jam(d.date_written);
  h.date_processed = time_to_jam(d.date_arrived);
  h.attribute = jam_attributes(d.attrib) | area_type_bits();
  h.reply_to = d.reply_to;
  h.fields = {{JAM_SENDERNAME, d.from_name.value_or("")},
              {JAM_RECEIVERNAME, d.to_name.value_or("")},
              {JAM_SUBJECT, d.subject.value_or("")}};
  put_addresses(h.fields, d, split);
  put_text_fields(h, split);
  return h;
}

// Walks a reply chain from `start` along next-reply links; gives the last
// header and its offset, or nullopt when `start` cannot be read.
std::optional<Located> chain_tail(uint32_t start) {
  auto at = locate(start, false);
  for (uint32_t steps = 0; at && at->h.reply_next != 0 && steps < kMaxChain; ++steps) {
    auto next = locate(at->h.reply_next, false);
    if (!next) break;
    at = std::move(next);
  }
  return at;
}

// Puts a new answer at the end of its original's reply chain. A link that
// cannot be stored costs no message.
void link_answer(uint32_t original, uint32_t answer) {
  auto parent = locate(original, false);
  if (!parent) return;
  if (parent->h.reply_first == 0) {
    write_word(parent->offset, JAM_WORD_REPLY_FIRST, answer);
    return;
  }
  if (auto tail = chain_tail(parent->h.reply_first); tail && tail->h.number != answer) {
    write_word(tail->offset, JAM_WORD_REPLY_NEXT, answer);
  }
}

// Takes a deleted message out of its original's reply chain; its answers
// lose their link to it.
void unlink_deleted(const JamHeader& gone) {
  if (auto parent = locate(gone.reply_to, false)) {
    if (parent->h.reply_first == gone.number) {
      write_word(parent->offset, JAM_WORD_REPLY_FIRST, gone.reply_next);
    } else {
      auto at = locate(parent->h.reply_first, false);
      for (uint32_t steps = 0; at && steps < kMaxChain; ++steps) {
        if (at->h.reply_next == gone.number) {
          write_word(at->offset, JAM_WORD_REPLY_NEXT, gone.reply_next);
          break;
        }
        if (at->h.reply_next == 0) break;
        at = locate(at->h.reply_next, false);
      }
    }
  }
  auto child = locate(gone.reply_first, false);
  for (uint32_t steps = 0; child && steps < kMaxChain; ++steps) {
    if (child->h.reply_to == gone.number) write_word(child->offset, JAM_WORD_REPLY_TO, 0);
    if (child->h.reply_next == 0) break;
    child = locate(child->h.reply_next, false);
  }
}

// The tosser's list of JAM bases written to ("<base path> <tag>" lines),
// each base once.
void tell_tosser() {
  if (!have_current_area()) return;
  const MsgArea& a = CurArea();
  const OptText& list = a.is(AREA_NETMAIL) ? string_vars.netmail_jam : string_vars.echomail_jam;
  if (!list || list->empty() || !(a.is(AREA_NETMAIL) || a.is(AREA_ECHOMAIL))) return;
  const std::string line = base.path + (a.tag.empty() ? "" : " " + a.tag);
  UniqueFd fd(open_regular(*list, O_RDWR | O_CREAT | O_APPEND, kFileMode));
  if (!fd.valid()) return;
  const off_t size = file_size(fd.get());
  std::string old(static_cast<size_t>(std::max<off_t>(size, 0)), '\0');
  old.resize(read_at(fd.get(), old.data(), old.size(), 0));
  size_t pos = 0;
  while (pos < old.size()) {
    size_t end = old.find('\n', pos);
    std::string_view l(old.data() + pos, (end == std::string::npos ? old.size() : end) - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l == line) return;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  std::string add = (old.empty() || old.back() == '\n' ? "" : "\n") + line + "\n";
  (void)!::write(fd.get(), add.data(), add.size());
}

// Appends `bytes` to an open file, giving its offset; nullopt when it does
// not fit a 32-bit offset or the write fails.
std::optional<uint32_t> append(int fd, std::string_view bytes) {
  const off_t end = file_size(fd);
  if (end < 0 || end + static_cast<off_t>(bytes.size()) > static_cast<off_t>(UINT32_MAX)) return std::nullopt;
  if (!write_at(fd, bytes.data(), bytes.size(), end)) return std::nullopt;
  return static_cast<uint32_t>(end);
}

struct Ends {
  off_t jhr, jdx, jdt;
};

Ends ends_now() { return {file_size(base.jhr.get()), file_size(base.jdx.get()), file_size(base.jdt.get())}; }

// Cuts the files back after a failed change.
void restore_ends(const Ends& e) {
  if (e.jhr >= 0) (void)!::ftruncate(base.jhr.get(), e.jhr);
  if (e.jdx >= 0) (void)!::ftruncate(base.jdx.get(), e.jdx);
  if (e.jdt >= 0) (void)!::ftruncate(base.jdt.get(), e.jdt);
}

// Stores a new message: text, header, index entry, then the header block's
// counts; anything that fails cuts the files back to where they were.
int commit_new() {
  const Ends before = ends_now();
  JamSplitText split = jam_split_text(writer.text);
  JamHeader h = new_header(writer.draft, split, writer.number);
  h.text_length = static_cast<uint32_t>(std::min<size_t>(split.body.size(), UINT32_MAX));
  bool ok = before.jdx == static_cast<off_t>(writer.number - base.first) * static_cast<off_t>(kJamIndexSize);
  std::optional<uint32_t> text_at, header_at_end;
  if (ok) text_at = append(base.jdt.get(), split.body);
  if (text_at) {
    h.text_offset = *text_at;
    header_at_end = append(base.jhr.get(), jam_build_header(h));
  }
  ok = ok && header_at_end && write_index(writer.number, jam_crc(writer.draft.to_name.value_or("")), *header_at_end) &&
       bump_info(+1);
  if (!ok) {
    restore_ends(before);
    if (error_text.empty()) error_text = "cannot write to the JAM base " + base.path;
    return kWriteFailed;
  }
  if (h.reply_to != 0) link_answer(h.reply_to, h.number);
  // A message stored as already sent (one filed here) is nothing to export.
  if (!(writer.draft.attrib & ATTR_SENT)) tell_tosser();
  return kWriteOk;
}

// A changed header goes where it was when it keeps its size; otherwise it
// is added at the end, the index entry points at it and the old one is
// marked deleted.
bool store_header(uint32_t number, uint32_t old_offset, const JamHeader& old, const JamHeader& h) {
  const std::string bytes = jam_build_header(h);
  if (bytes == jam_build_header(old)) return true;
  if (bytes.size() == jam_build_header(old).size()) {
    return write_at(base.jhr.get(), bytes.data(), bytes.size(), old_offset);
  }
  auto at = append(base.jhr.get(), bytes);
  if (!at) return false;
  const JamField* to = h.find(JAM_RECEIVERNAME);
  if (!write_index(number, jam_crc(to ? to->data : ""), *at)) return false;
  write_word(old_offset, JAM_WORD_ATTRIBUTE, old.attribute | JAM_DELETED);
  return true;
}

// The stored header with the fields the caller changed, compared with what
// the stored header reads as; everything else stays as stored.
JamHeader patched_header(const JamHeader& stored, const Draft& d) {
  MessageRecord was;
  fill_record(was, stored, RD_HEADER_ONLY);
  JamHeader h = stored;
  if (d.from_name.value_or("") != *was.from_name) set_field(h.fields, JAM_SENDERNAME, d.from_name.value_or(""));
  if (d.to_name.value_or("") != *was.to_name) set_field(h.fields, JAM_RECEIVERNAME, d.to_name.value_or(""));
  if (d.subject.value_or("") != *was.subject) set_field(h.fields, JAM_SUBJECT, d.subject.value_or(""));
  if (d.date_written != was.date_written) h.date_written = time_to_jam(d.date_written);
  if (d.date_arrived != was.date_arrived) h.date_processed = time_to_jam(d.date_arrived);
  if (d.times_read != was.times_read) h.times_read = static_cast<uint32_t>(std::max(d.times_read, 0));
  if (d.cost != was.cost) h.cost = static_cast<uint32_t>(std::max(d.cost, 0));
  h.attribute = jam_merge_attributes(stored.attribute, d.attrib);
  if (d.reply_to != stored.reply_to && JamUidToMsgn(stored.reply_to) != JamUidToMsgn(d.reply_to)) h.reply_to = d.reply_to;
  return h;
}

// Rewrites a stored message: its header, and with `text` its text (added
// at the end of .jdt) and control-line subfields.
int commit_update(uint32_t number, const Draft& d, const std::string* text) {
  auto at = locate(number, true);
  if (!at) {
    if (error_text.empty()) error_text = "message " + std::to_string(number) + " is not in the JAM base";
    return kWriteFailed;
  }
  const Ends before = ends_now();
  JamHeader h = patched_header(at->h, d);
  if (text) {
    JamSplitText split = jam_split_text(*text);
    put_text_fields(h, split);
    if (split.intl || split.fmpt || split.topt) put_addresses(h.fields, d, split);
    auto text_at = append(base.jdt.get(), split.body);
    if (!text_at) return kWriteFailed;
    h.text_offset = *text_at;
    h.text_length = static_cast<uint32_t>(split.body.size());
  }
  if (!store_header(number, at->offset, at->h, h) || !bump_info(0)) {
    restore_ends(before);
    return kWriteFailed;
  }
  return kWriteOk;
}

void end_writer() {
  if (writer.locked) unlock_base();
  writer = Writer{};
}

int finish_written_message() {
  if (!writer.active) return kWriteFailed;
  const int r = writer.is_new ? commit_new() : commit_update(writer.number, writer.draft, &writer.text);
  end_writer();
  count_messages();
  return r;
}

void close_message() {
  if (writer.active) finish_written_message();
  reset_reader();
}

void close_base() {
  close_message();
  drop_windows();
  base.jhr.reset();
  base.jdx.reset();
  base.jdt.reset();
  base.open = false;
  base.count = 0;
  base.numbers.clear();
}

// ---- last read ----

std::string lastread_user() { return string_vars.username.value_or(""); }

// Position of the highest message numbered at most `number` among `count`
// numbered from `first` on (1 when none is).
uint32_t contiguous_position(uint32_t first, uint32_t count, uint32_t number) {
  if (count == 0 || number < first) return 1;
  return std::min(number - first + 1, count);
}

// Position of the highest live message numbered at most `number` (1 when
// none is).
uint32_t position_at_most(uint32_t number) {
  if (base.count == 0) return 1;
  if (base.contiguous) return contiguous_position(base.first, base.count, number);
  auto it = std::upper_bound(base.numbers.begin(), base.numbers.end(), number);
  return it == base.numbers.begin() ? 1 : static_cast<uint32_t>(it - base.numbers.begin());
}

constexpr off_t kMaxLastReadBytes = off_t{16} << 20;

struct LastRead {
  uint32_t last = 0, highest = 0;
};

// The user's record in a last-read file.
std::optional<LastRead> find_lastread(const std::string& path) {
  UniqueFd fd(open_to_read(path));
  if (!fd.valid()) return std::nullopt;
  const uint32_t crc = jam_crc(lastread_user());
  uint8_t rec[kJamLastReadSize * 256];
  for (off_t pos = 0; pos < kMaxLastReadBytes;) {
    const size_t got = read_at_least(fd.get(), rec, sizeof rec, kJamLastReadSize, pos);
    const size_t whole = got - got % kJamLastReadSize;
    for (size_t i = 0; i < whole; i += kJamLastReadSize) {
      if (get32(rec + i) == crc) return LastRead{get32(rec + i + 8), get32(rec + i + 12)};
    }
    if (whole == 0) break;
    pos += static_cast<off_t>(whole);
  }
  return std::nullopt;
}

// The last-read position of a highest-read number: 0 when no live message
// is numbered that low (nothing of what is there has been read).
uint32_t read_position(uint32_t highest, uint32_t position) {
  return highest != 0 && base.count != 0 && highest >= JamMsgnToUid(1) ? position : 0;
}

// A user without a record has read nothing: every message is new.
void read_lastread(MsgArea& area) {
  area.lastread_msg = 0;
  if (auto lr = find_lastread(file_of(".jlr"))) {
    area.curr_msg = position_at_most(lr->last);
    area.lastread_msg = read_position(lr->highest, position_at_most(lr->highest));
  }
}

// The counts of a base whose indexed messages are all live, from the size
// of the index, the header block and the last-read record alone; nullopt
// when the base is not such (or cannot be read so), and must be opened to
// be counted.
std::optional<uint32_t> quick_count(const std::string& path, MsgArea& area) {
  struct stat st {};
  if (::stat((path + ".jdx").c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size % static_cast<off_t>(kJamIndexSize) != 0) {
    return std::nullopt;
  }
  // The header block holds the number of the first message (the last-read
  // record holds numbers, not positions) and the active count, which says
  // whether deleted messages are among the indexed ones.
  const auto info = read_info_of(path);
  if (!info) return std::nullopt;
  const uint32_t first = info->first != 0 ? info->first : 1;
  const auto entries = static_cast<uint32_t>(
      std::min<off_t>(st.st_size / static_cast<off_t>(kJamIndexSize), UINT32_MAX - first));
  if (info->active != entries) return std::nullopt;
  if (entries == 0) return 0;
  area.count_at_open = entries;
  area.lastread_msg = 0;
  if (auto lr = find_lastread(path + ".jlr")) {
    area.curr_msg = contiguous_position(first, entries, lr->last);
    area.lastread_msg = lr->highest >= first ? contiguous_position(first, entries, lr->highest) : 0;
  }
  return entries;
}

}  // namespace

MessagePtr JamMsgReadHeader(uint32_t msgn, int mode) {
  close_message();
  const uint32_t number = JamMsgnToUid(msgn);
  if (number == 0 || !base.jhr.valid()) return nullptr;
  check_windows();
  auto msg = std::make_unique<MessageRecord>();
  msg->msgnum = number;
  auto at = locate(number, true);
  if (!at) {
    // Shown, not dropped: the user sees that the message is there but damaged.
    msg->from_name = msg->to_name = msg->subject = std::string();
    if (mode == RD_WITH_TEXT) {
      reader.HoldNote(damage.empty() ? std::string("This message cannot be read") : damage);
    }
    return msg;
  }
  fill_record(*msg, at->h, mode);
  msg->msgnum = number;
  if (mode == RD_WITH_TEXT) {
    std::string wrong = at->wrong;
    std::string_view body = read_body(at->h, wrong);
    // What is damaged is said after what could be read; an undamaged text
    // is not copied for it.
    std::string with_note;
    if (!wrong.empty()) {
      with_note = WithDamageNote(std::string(body), wrong);
      body = with_note;
    }
    std::string text = jam_text_with_control_lines(at->h, body);
    normalize(text);
    reader.Hold(std::move(text));
  }
  return msg;
}

std::optional<std::string> JamMsgReadText(uint32_t /*msgn*/) { return reader.NextLine(); }

int JamMsgWriteHeader(MessageRecord& msg, int mode) {
  close_message();
  error_text.clear();
  const bool is_new = (msg.flags & MSG_NEW) != 0;
  if (!begin_change(is_new)) return kWriteFailed;
  writer = Writer{.active = true, .is_new = is_new, .locked = true, .number = msg.msgnum, .draft = draft_of(msg),
                  .text = {}};
  if (is_new) {
    const off_t entries = file_size(base.jdx.get()) / static_cast<off_t>(kJamIndexSize);
    if (static_cast<uint64_t>(base.first) + static_cast<uint64_t>(entries) >= kJamNone) {
      end_writer();
      error_text = "the JAM base " + base.path + " has no message number left";
      return kWriteFailed;
    }
    writer.number = base.first + static_cast<uint32_t>(entries);
    msg.msgnum = writer.number;
  }
  if (mode == WR_WITH_TEXT) return kWriteOk;
  int r = is_new ? commit_new() : commit_update(writer.number, writer.draft, nullptr);
  end_writer();
  if (is_new) count_messages();
  return r;
}

int JamMsgWriteText(std::optional<std::string_view> text) {
  if (!writer.active) return kWriteFailed;
  if (!text) return finish_written_message();
  writer.text += *text;
  return kWriteOk;
}

// Storing an answer already put it at the end of its original's reply
// chain (the reply-to word names the original); nothing is left to link.
int JamMsgLinkReply(uint32_t /*answered*/, uint32_t /*reply*/) { return 1; }

int JamMsgAbandon() {
  // Nothing reaches the files before the end of the text.
  if (writer.active) end_writer();
  return 1;
}

int JamMsgDelete(uint32_t msgnum) {
  close_message();
  error_text.clear();
  if (!begin_change(false)) return 0;
  int r = 0;
  if (auto at = locate(msgnum, true); at && !(at->h.attribute & JAM_DELETED)) {
    if (write_word(at->offset, JAM_WORD_ATTRIBUTE, at->h.attribute | JAM_DELETED) &&
        write_index(msgnum, kJamNone, kJamNone) && bump_info(-1)) {
      unlink_deleted(at->h);
      r = 1;
    }
  }
  unlock_base();
  count_messages();
  return r;
}

int JamAreaSetLast(MsgArea& area) {
  if (!base.open || base.count == 0 || !base.jhr.valid()) return kLastReadSaved;
  uint8_t rec[kJamLastReadSize] = {};
  const uint32_t crc = jam_crc(lastread_user());
  put32(rec, crc);
  put32(rec + 4, crc);
  put32(rec + 8, JamMsgnToUid(area.curr_msg));
  put32(rec + 12, JamMsgnToUid(area.lastread_msg));
  UniqueFd fd(open_regular(file_of(".jlr"), O_RDWR | O_CREAT, kFileMode));
  if (!fd.valid()) return kLastReadNotSaved;
  // The user's record is rewritten where it is, or added after the last
  // whole record.
  const off_t size = file_size(fd.get());
  off_t pos = size - size % static_cast<off_t>(kJamLastReadSize);
  uint8_t word[4];
  for (off_t p = 0; p + static_cast<off_t>(kJamLastReadSize) <= size; p += static_cast<off_t>(kJamLastReadSize)) {
    if (read_at(fd.get(), word, 4, p) == 4 && get32(word) == crc) {
      pos = p;
      break;
    }
  }
  const bool ok = write_at(fd.get(), rec, sizeof rec, pos);
  return fd.reset() && ok ? kLastReadSaved : kLastReadNotSaved;
}

uint32_t JamMsgAreaOpen(MsgArea& area) {
  close_base();
  error_text.clear();
  damage.clear();
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 0;
  base.path = area.path.value_or("");
  if (base.path.empty()) {
    error_text = "the area names no JAM base";
    return 0;
  }
  if (!open_files()) return 0;
  area.status = 1;
  base.open = true;
  count_messages();
  if (base.count == 0) return 0;
  area.count_at_open = base.count;
  read_lastread(area);
  return base.count;
}

uint32_t JamMsgAreaScan(MsgArea& area) {
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 0;
  if (area.path && !area.path->empty()) {
    if (auto n = quick_count(*area.path, area)) return *n;
  }
  const uint32_t n = JamMsgAreaOpen(area);
  close_base();
  area.status = 0;
  return n;
}

int JamMsgAreaClose() {
  close_base();
  if (have_current_area()) CurArea().status = 0;
  return 1;
}

int JamMsgClose() {
  close_message();
  return 1;
}

uint32_t JamUidToMsgn(uint32_t msgnum) {
  if (msgnum == 0) return 0;
  if (base.contiguous) {
    return msgnum >= base.first && msgnum - base.first < base.count ? msgnum - base.first + 1 : 0;
  }
  auto it = std::lower_bound(base.numbers.begin(), base.numbers.end(), msgnum);
  return it == base.numbers.end() || *it != msgnum ? 0 : static_cast<uint32_t>(it - base.numbers.begin()) + 1;
}

uint32_t JamMsgnToUid(uint32_t msgn) {
  if (msgn == 0 || msgn > base.count) return 0;
  return base.contiguous ? base.first + msgn - 1 : base.numbers[msgn - 1];
}

const std::string& JamError() { return error_text; }

void JamSetLockWait(int milliseconds) { lock_wait_ms = std::max(milliseconds, 0); }

}  // namespace tumek
