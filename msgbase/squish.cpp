// Owner of the open Squish base: its files, its header and index as last
// read, the text of the message being read and the message being written.
#include "msgbase/squish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "core/date.h"
#include "core/normalc.h"
#include "msgbase/fileio.h"
#include "msgbase/held_text.h"
#include "msgbase/readwindow.h"
#include "msgbase/squish_format.h"

namespace tumek {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr uint32_t kNoUid = 0xFFFFFFFF;
constexpr std::chrono::milliseconds kTrustWindows{200};

int lock_wait_ms = 3000;
std::string error_text;

struct Base {
  std::string path;  // without extension
  bool open = false;
  bool writable = false;
  UniqueFd sqd, sqi;
  std::array<uint8_t, kSqBaseSize> raw{};  // the base header as last read
  SqBaseHeader hdr;
  std::vector<SqIndex> index;  // one record per message, in number order
  bool ascending = true;       // the index's UMSGIDs ascend
  ReadWindow window;
  bool changing = false;  // the lock is held: every read goes to the file
  std::chrono::steady_clock::time_point trusted_until;
};
Base base;

// Damage is kept as the first fault seen; it blocks every write.
std::string damage;

void note_damage(const std::string& what) {
  if (damage.empty()) damage = "Squish base damaged: " + what + " (" + base.path + ".sqd)";
  error_text = damage;
}

std::string file_of(std::string_view ext) { return base.path + std::string(ext); }

bool have_current_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

HeldText reader;

// The header fields of the message being written, as the caller gave them.
struct Draft {
  std::optional<std::string> from_name, to_name, subject;
  time_t date_written = 0, date_arrived = 0;
  MsgAttributes attrib = 0;
  bool scanned = false;
  uint32_t reply_to = 0;  // UMSGID
  NetAddress from_addr, to_addr;
};

struct Writer {
  bool active = false;
  bool is_new = false;
  uint32_t uid = 0;
  Draft draft;
  std::string text;
};
Writer writer;

// ---- reading ----

std::string_view read_sqd(uint32_t offset, size_t len) {
  return base.window.get(base.sqd.get(), offset, len, !base.changing);
}

// The base header from the file; nullopt when it is shorter than a header.
std::optional<std::array<uint8_t, kSqBaseSize>> read_raw_header() {
  std::array<uint8_t, kSqBaseSize> raw{};
  if (read_at(base.sqd.get(), raw.data(), raw.size(), 0) != raw.size()) return std::nullopt;
  return raw;
}

// Reads the index records the header counts. Damage: a header that cannot
// be, an index shorter than the count, offsets outside the data.
void load_index() {
  base.index.clear();
  base.ascending = true;
  const SqBaseHeader& h = base.hdr;
  if (!base.sqi.valid()) {
    if (h.num_msg != 0) note_damage("the index file is missing");
    return;
  }
  std::string all(static_cast<size_t>(h.num_msg) * kSqIndexSize, '\0');
  all.resize(read_at(base.sqi.get(), all.data(), all.size(), 0));
  if (all.size() < static_cast<size_t>(h.num_msg) * kSqIndexSize)
    note_damage("the index holds fewer records than the header counts");
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  for (size_t at = 0; at + kSqIndexSize <= all.size(); at += kSqIndexSize) {
    SqIndex rec = sq_parse_index(p + at);
    // 0 marks a message another program is still writing.
    if (rec.offset != 0 && (rec.offset < kSqBaseSize || rec.offset >= h.end_frame))
      note_damage("an index record points outside the data");
    if (!base.index.empty() && rec.umsgid <= base.index.back().umsgid) base.ascending = false;
    base.index.push_back(rec);
  }
  if (!base.ascending) note_damage("the index's message ids do not ascend");
}

// Takes the base header from the file and the index with it. False when
// the file holds no usable header (the damage is noted).
bool load_base() {
  base.index.clear();
  base.window.drop();
  auto raw = read_raw_header();
  if (!raw) {
    // An empty .sqd is a base another program is creating.
    if (file_size(base.sqd.get()) != 0) note_damage("the base header is cut short");
    base.hdr = SqBaseHeader{};
    return false;
  }
  base.raw = *raw;
  base.hdr = sq_parse_base(raw->data());
  if (std::string wrong = sq_check_base(base.hdr); !wrong.empty()) {
    note_damage(wrong);
    return false;
  }
  load_index();
  return true;
}

// Another program may have changed the base since it was read; a burst of
// reads (a list, a search) trusts what was read for a moment.
void check_base() {
  const auto now = std::chrono::steady_clock::now();
  if (now < base.trusted_until || !base.sqd.valid()) return;
  base.trusted_until = now + kTrustWindows;
  base.window.check(base.sqd.get());
  auto raw = read_raw_header();
  if (raw && *raw != base.raw && damage.empty()) load_base();
}

uint32_t count() { return static_cast<uint32_t>(base.index.size()); }

const SqIndex* record_of(uint32_t msgn) {
  if (msgn == 0 || msgn > count()) return nullptr;
  return &base.index[msgn - 1];
}

// A message as stored: its frame header, its message header and the bytes
// after it (control information, text).
struct Stored {
  uint32_t offset = 0;
  SqFrame frame;
  SqMessage msg;
  std::string control, text;
  std::string wrong;  // what is damaged in it
  bool busy = false;  // another program is writing it
};

std::optional<SqFrame> frame_at(uint32_t offset) {
  if (offset < kSqBaseSize) return std::nullopt;
  const std::string_view b = read_sqd(offset, kSqFrameSize);
  if (b.size() < kSqFrameSize) return std::nullopt;
  return sq_parse_frame(reinterpret_cast<const uint8_t*>(b.data()));
}

// What is wrong with the frame at `offset` as the frame of message
// position `msgn`, "" when nothing.
std::string frame_fault(uint32_t offset, const SqFrame& f, uint32_t msgn) {
  if (f.id != kSqFrameId) return "an index record points at no frame";
  if (f.type == SQ_FRAME_FREE) return "an index record points at a free frame";
  if (f.type != SQ_FRAME_MSG) return "a frame has an unknown type";
  if (f.msg_length < kSqMsgSize || f.msg_length > f.frame_length || f.clen > f.msg_length - kSqMsgSize)
    return "a frame's lengths do not fit each other";
  if (static_cast<uint64_t>(offset) + kSqFrameSize + f.frame_length > base.hdr.end_frame)
    return "a frame runs past the end of the data";
  // The chain runs through the messages in index order.
  const uint32_t prev = msgn > 1 ? base.index[msgn - 2].offset : 0;
  const uint32_t next = msgn < count() ? base.index[msgn].offset : 0;
  if ((prev != 0 || msgn == 1) && f.prev != prev) return "the message chain disagrees with the index";
  if (next != 0 && f.next != next) return "the message chain disagrees with the index";
  return {};
}

std::optional<Stored> read_stored(uint32_t msgn, bool with_text) {
  const SqIndex* rec = record_of(msgn);
  if (!rec) return std::nullopt;
  Stored s;
  s.offset = rec->offset;
  if (rec->offset == 0) {
    s.busy = true;
    return s;
  }
  auto f = frame_at(rec->offset);
  if (!f) {
    s.wrong = "an index record points past the end of the file";
    return s;
  }
  s.frame = *f;
  if (f->type == SQ_FRAME_UPDATE) {
    s.busy = true;
    return s;
  }
  s.wrong = frame_fault(rec->offset, *f, msgn);
  if (f->id != kSqFrameId || f->type != SQ_FRAME_MSG) return s;
  // What can be read of a damaged frame is read: its header, and the bytes
  // the file holds.
  const size_t want = with_text ? std::min<size_t>(f->msg_length, f->frame_length) : kSqMsgSize;
  const std::string_view b = read_sqd(rec->offset + static_cast<uint32_t>(kSqFrameSize), std::max(want, kSqMsgSize));
  if (b.size() < kSqMsgSize) {
    if (s.wrong.empty()) s.wrong = "a frame runs past the end of the file";
    return s;
  }
  s.msg = sq_parse_message(reinterpret_cast<const uint8_t*>(b.data()));
  if ((s.msg.attr & SQ_UID_VALID) && s.msg.umsgid != rec->umsgid && s.wrong.empty())
    s.wrong = "a message's id differs from its index record";
  if (with_text) {
    std::string_view rest = b.substr(kSqMsgSize);
    if (rest.size() < f->msg_length - kSqMsgSize && s.wrong.empty()) s.wrong = "a frame runs past the end of the file";
    const size_t clen = std::min<size_t>(f->clen, rest.size());
    s.control.assign(rest.substr(0, clen));
    s.text.assign(rest.substr(clen));
  }
  return s;
}

// A message read; on a fault, the header and index are read again once
// (another program may have moved the message) before the fault is named
// as damage.
std::optional<Stored> read_message(uint32_t msgn, bool with_text) {
  auto s = read_stored(msgn, with_text);
  if (s && (!s->wrong.empty() || s->busy) && damage.empty() && !base.changing) {
    auto raw = read_raw_header();
    if (raw && *raw != base.raw && load_base()) s = read_stored(msgn, with_text);
  }
  if (s && !s->wrong.empty()) note_damage(s->wrong);
  return s;
}

NetAddress address_of(const SqAddress& a) {
  return NetAddress{.zone = a.zone, .net = a.net, .node = a.node, .point = a.point, .domain = std::nullopt,
                    .flags = NetAddress::fidonet};
}

void fill_record(MessageRecord& msg, const SqMessage& m, int mode) {
  msg.from_name = m.from;
  msg.to_name = m.to;
  msg.subject = m.subject;
  msg.date_written = sq_date(m.date_written, m.date_text);
  DosStamp arrived;
  std::memcpy(arrived.data(), m.date_arrived.data(), 4);
  msg.date_arrived = arrived == DosStamp{} ? 0 : dosdateToTimeT(arrived);
  msg.attrib = static_cast<MsgAttributes>(m.attr & 0xFFFF);
  if (m.attr & SQ_SCANNED) msg.flags |= MSG_SCANNED;
  msg.from_addr = address_of(m.orig);
  msg.to_addr = address_of(m.dest);
  if (mode == RD_LIST) return;
  msg.reply_to = SquishUidToMsgn(m.reply_to);
  size_t n = 0;
  for (uint32_t r : m.replies) {
    const uint32_t pos = SquishUidToMsgn(r);
    if (pos != 0 && n < msg.replies.size()) msg.replies[n++] = pos;
  }
}

void reset_reader() { reader.Clear(); }

// ---- the lock ----

bool lock_base() {
  switch (lock_first_byte(base.sqd.get(), lock_wait_ms)) {
    case LockResult::locked:
      base.changing = true;
      base.window.drop();
      return true;
    case LockResult::busy:
      error_text = "the Squish base " + base.path + " stays locked by another program; nothing was written";
      return false;
    case LockResult::failed: break;
  }
  error_text = "the Squish base " + base.path + " cannot be locked: " + std::strerror(errno);
  return false;
}

void unlock_base() {
  unlock_first_byte(base.sqd.get());
  // What was read before and during the change is not what the file holds.
  base.changing = false;
  base.window.drop();
}

// ---- opening, creating ----

// Opens the base's files; false (with the reason) when .sqd exists but
// cannot be used. A missing .sqd is an empty base.
bool open_files() {
  base.writable = true;
  int fd = open_rw_or_ro(file_of(".sqd"), base.writable);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error_text = "cannot open " + file_of(".sqd") + ": " + std::strerror(errno);
    return false;
  }
  base.sqd.reset(fd);
  fd = open_rw_or_ro(file_of(".sqi"), base.writable);
  if (fd >= 0) base.sqi.reset(fd);
  return true;
}

// A new base: the header is written under a temporary name and linked into
// place, so that nobody sees a part of it; an empty index beside it.
bool create_base() {
  std::array<uint8_t, kSqBaseSize> raw{};
  sq_build_base(SqBaseHeader{}, raw.data());
  const std::string temp = file_of(".sqd.new");
  ::unlink(temp.c_str());
  {
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!fd.valid() || !write_at(fd.get(), raw.data(), raw.size(), 0) || !fd.reset()) {
      ::unlink(temp.c_str());
      error_text = "cannot create the Squish base " + base.path + ": " + std::strerror(errno);
      return false;
    }
  }
  const bool linked = ::link(temp.c_str(), file_of(".sqd").c_str()) == 0 || errno == EEXIST;
  ::unlink(temp.c_str());
  if (!linked) {
    error_text = "cannot create the Squish base " + base.path + ": " + std::strerror(errno);
    return false;
  }
  UniqueFd sqi(::open(file_of(".sqi").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
  if (!sqi.valid()) {
    error_text = "cannot create " + file_of(".sqi") + ": " + std::strerror(errno);
    return false;
  }
  base.sqd.reset();
  base.sqi.reset();
  return open_files() && base.sqd.valid() && base.sqi.valid();
}

// ---- writing ----

bool write_u32(uint32_t offset, size_t field, uint32_t value) {
  uint8_t b[4];
  put32(b, value);
  return write_at(base.sqd.get(), b, sizeof b, static_cast<off_t>(offset) + static_cast<off_t>(field));
}

enum FrameWord : size_t { kNextWord = 4, kPrevWord = 8 };

bool write_frame(uint32_t offset, const SqFrame& f) {
  uint8_t b[kSqFrameSize];
  sq_build_frame(f, b);
  return write_at(base.sqd.get(), b, sizeof b, offset);
}

bool write_index_at(size_t position, const SqIndex& rec) {
  uint8_t b[kSqIndexSize];
  sq_build_index(rec, b);
  return write_at(base.sqi.get(), b, sizeof b, static_cast<off_t>(position * kSqIndexSize));
}

// The changed bytes of the base header, and the header kept as written.
bool write_base_header(const SqBaseHeader& h) {
  std::array<uint8_t, kSqBaseSize> now = base.raw;
  sq_build_base(h, now.data());
  if (!write_changed(base.sqd.get(), base.raw.data(), now.data(), now.size(), 0)) return false;
  base.raw = now;
  base.hdr = h;
  return true;
}

uint32_t index_hash(const SqMessage& m) { return sq_hash(m.to) | ((m.attr & ATTR_RECEIVED) ? 0x80000000u : 0); }

// A frame header read straight from the file: walks read a few bytes each
// of many frames, which windows would read whole.
std::optional<SqFrame> frame_on_disk(uint32_t offset) {
  uint8_t b[kSqFrameSize];
  if (offset < kSqBaseSize || read_at(base.sqd.get(), b, sizeof b, offset) != sizeof b) return std::nullopt;
  return sq_parse_frame(b);
}

// Walks a chain from `first` along next links: every frame must be a frame
// of `type` whose back link names the one before, ending at `last`. Gives
// what is wrong ("" when nothing); `offsets` the frames walked.
std::string chain_fault(uint32_t first, uint32_t last, uint16_t type, const std::string& name,
                        std::vector<uint32_t>& offsets) {
  offsets.clear();
  const uint32_t bound = (base.hdr.end_frame - static_cast<uint32_t>(kSqBaseSize)) / kSqFrameSize + 1;
  uint32_t prev = 0;
  for (uint32_t at = first; at != 0;) {
    auto f = frame_on_disk(at);
    if (!f || f->id != kSqFrameId || f->type != type || f->prev != prev ||
        static_cast<uint64_t>(at) + kSqFrameSize + f->frame_length > base.hdr.end_frame) {
      return "the " + name + " chain is broken";
    }
    offsets.push_back(at);
    if (offsets.size() > bound) return "the " + name + " chain loops";
    prev = at;
    at = f->next;
  }
  if (prev != last) return "the " + name + " chain does not end where the base header says";
  return {};
}

// Both chains checked against the base header and the index as loaded.
std::string chains_fault() {
  std::vector<uint32_t> offsets;
  std::string fault = chain_fault(base.hdr.begin_frame, base.hdr.last_frame, SQ_FRAME_MSG, "message", offsets);
  if (!fault.empty()) return fault;
  bool same = offsets.size() == base.index.size();
  for (size_t i = 0; same && i < offsets.size(); ++i) same = offsets[i] == base.index[i].offset;
  if (!same) return "the message chain disagrees with the index";
  return chain_fault(base.hdr.free_frame, base.hdr.last_free_frame, SQ_FRAME_FREE, "free", offsets);
}

// Takes the lock for a change and reads the base afresh: a tosser may have
// written since it was read. Both chains are checked against the header and
// the index, before the lock where they can be (the walk over a large base
// would hold it too long) and again under it when the header changed in
// between. False, with nothing changed, when the base is damaged,
// read-only or stays locked.
bool begin_change(bool may_create) {
  if (!base.open) {
    error_text = "no Squish base is open";
    return false;
  }
  if (!base.sqd.valid() && !(may_create && create_base())) {
    if (!may_create) error_text = "the Squish base " + base.path + " does not exist";
    return false;
  }
  if (damage.empty() && !base.sqi.valid()) note_damage("the index file is missing");
  if (!damage.empty()) {
    error_text = damage + "; nothing was written";
    return false;
  }
  if (!base.writable) {
    error_text = "the Squish base " + base.path + " cannot be written";
    return false;
  }
  // Unlocked, a fault may be a tosser's change half made: only a walk
  // under the lock names damage.
  std::optional<std::array<uint8_t, kSqBaseSize>> walked;
  if (load_base() && damage.empty() && chains_fault().empty()) walked = base.raw;
  if (!damage.empty()) {
    error_text = damage + "; nothing was written";
    return false;
  }
  if (!lock_base()) return false;
  bool ok = load_base();
  if (ok && (!walked || *walked != base.raw)) {
    if (std::string fault = chains_fault(); !fault.empty()) note_damage(fault);
  }
  if (!ok || !damage.empty()) {
    unlock_base();
    if (damage.empty()) note_damage("the base header cannot be read");
    error_text = damage + "; nothing was written";
    return false;
  }
  return true;
}

// The frame a message of `need` bytes goes into: the first free frame big
// enough (taken out of the free chain in `h`, its neighbours relinked), or
// a new one at the end of the data. Gives the offset and the frame's length.
struct Place {
  uint32_t offset = 0, length = 0;
  bool reused = false;
};

std::optional<Place> take_frame(SqBaseHeader& h, uint32_t need) {
  for (uint32_t at = h.free_frame, steps = 0; at != 0 && steps <= h.end_frame / kSqFrameSize; ++steps) {
    auto f = frame_at(at);
    if (!f) break;
    if (f->frame_length >= need) {
      // Out of the free chain: its neighbours, or the header's ends.
      if (f->prev == 0) h.free_frame = f->next;
      else if (!write_u32(f->prev, kNextWord, f->next)) return std::nullopt;
      if (f->next == 0) h.last_free_frame = f->prev;
      else if (!write_u32(f->next, kPrevWord, f->prev)) return std::nullopt;
      // The header lets go of the frame before anything is written into
      // it: stopped in between, the frame is lost space, never a message
      // frame on the free chain.
      if (!write_base_header(h)) return std::nullopt;
      return Place{at, f->frame_length, true};
    }
    at = f->next;
  }
  const uint64_t end = static_cast<uint64_t>(h.end_frame) + kSqFrameSize + need;
  if (end > UINT32_MAX) {
    error_text = "the Squish base " + base.path + " is full";
    return std::nullopt;
  }
  Place p{h.end_frame, need, false};
  h.end_frame = static_cast<uint32_t>(end);
  return p;
}

// Puts a frame at the end of the free chain in `h`.
bool free_frame(SqBaseHeader& h, uint32_t offset) {
  auto f = frame_at(offset);
  if (!f) return false;
  SqFrame freed{.id = kSqFrameId, .next = 0, .prev = h.last_free_frame, .frame_length = f->frame_length,
                .msg_length = 0, .clen = 0, .type = SQ_FRAME_FREE};
  if (!write_frame(offset, freed)) return false;
  if (h.last_free_frame != 0 && !write_u32(h.last_free_frame, kNextWord, offset)) return false;
  if (h.free_frame == 0) h.free_frame = offset;
  h.last_free_frame = offset;
  return true;
}

// The message header, control information and text of a frame.
std::string frame_body(const SqMessage& m, const SqSplitText& split) {
  std::string body(kSqMsgSize, '\0');
  sq_build_message(m, reinterpret_cast<uint8_t*>(body.data()));
  body += split.control;
  body += split.text;
  return body;
}

DosStamp stamp_of_time(time_t t) {
  DosStamp s;
  timet_to_char(t, s);
  return s;
}

SqAddress sq_address(const NetAddress& a) {
  return SqAddress{static_cast<uint16_t>(a.zone), static_cast<uint16_t>(a.net), static_cast<uint16_t>(a.node),
                   static_cast<uint16_t>(a.point)};
}

// The stored header with the fields of the draft put in.
SqMessage with_draft(SqMessage m, const Draft& d) {
  m.from = d.from_name.value_or("");
  m.to = d.to_name.value_or("");
  m.subject = d.subject.value_or("");
  const time_t written = d.date_written;
  if (written != 0 && sq_date(m.date_written, m.date_text) != written) {
    const DosStamp s = stamp_of_time(written);
    std::memcpy(m.date_written.data(), s.data(), 4);
    // The date text is what other programs read first: it goes with the stamp.
    m.date_text = mtime(written);
  }
  if (d.date_arrived != 0) {
    const DosStamp s = stamp_of_time(d.date_arrived);
    std::memcpy(m.date_arrived.data(), s.data(), 4);
  }
  m.attr = (m.attr & 0xFFFF0000u) | d.attrib | SQ_UID_VALID;
  if (d.scanned) m.attr |= SQ_SCANNED;
  m.orig = sq_address(d.from_addr);
  m.dest = sq_address(d.to_addr);
  // A link to a message no longer in the base reads as none; it is kept
  // unless the caller names another.
  if (SquishUidToMsgn(m.reply_to) != SquishUidToMsgn(d.reply_to)) m.reply_to = d.reply_to;
  return m;
}

// A new message: its frame (free or at the end, linked after the last),
// its index record, then the base header that counts it. A reader taking
// no lock sees the message only once the header counts it.
int commit_new() {
  SqBaseHeader h = base.hdr;
  SqMessage m;
  m.umsgid = h.uid;
  m = with_draft(m, writer.draft);
  const SqSplitText split = sq_split_text(writer.text);
  const std::string body = frame_body(m, split);
  if (body.size() > UINT32_MAX / 2) return kWriteFailed;
  const auto need = static_cast<uint32_t>(body.size());
  auto place = take_frame(h, need);
  if (!place) return kWriteFailed;
  SqFrame f{.id = kSqFrameId, .next = 0, .prev = h.last_frame, .frame_length = place->length, .msg_length = need,
            .clen = static_cast<uint32_t>(split.control.size()), .type = SQ_FRAME_MSG};
  uint8_t fh[kSqFrameSize];
  sq_build_frame(f, fh);
  std::string whole(reinterpret_cast<const char*>(fh), kSqFrameSize);
  whole += body;
  if (!place->reused) whole.resize(kSqFrameSize + place->length, '\0');
  const size_t position = base.index.size();
  bool ok = write_at(base.sqd.get(), whole.data(), whole.size(), place->offset) &&
            write_index_at(position, SqIndex{place->offset, m.umsgid, index_hash(m)}) &&
            (h.last_frame == 0 || write_u32(h.last_frame, kNextWord, place->offset));
  if (!ok) {
    if (error_text.empty()) error_text = "cannot write to the Squish base " + base.path;
    return kWriteFailed;
  }
  if (h.begin_frame == 0) h.begin_frame = place->offset;
  h.last_frame = place->offset;
  ++h.num_msg;
  h.high_msg = h.num_msg;
  ++h.uid;
  if (!write_base_header(h)) {
    error_text = "cannot write to the Squish base " + base.path;
    return kWriteFailed;
  }
  base.index.push_back(SqIndex{place->offset, m.umsgid, index_hash(m)});
  writer.uid = m.umsgid;
  return kWriteOk;
}

size_t position_of(uint32_t uid) {
  for (size_t i = 0; i < base.index.size(); ++i)
    if (base.index[i].umsgid == uid) return i;
  return base.index.size();
}

// Rewrites a stored message. The header alone, or a text that fits the
// frame, is written in place (the frame marked as being rewritten while
// its text changes); a longer one moves to another frame that takes the old
// one's place in the chain, and the old frame is freed.
int commit_update(uint32_t uid, const Draft& d, const std::string* text) {
  const size_t pos = position_of(uid);
  if (pos == base.index.size()) {
    error_text = "message " + std::to_string(uid) + " is not in the Squish base";
    return kWriteFailed;
  }
  auto s = read_stored(static_cast<uint32_t>(pos + 1), true);
  if (!s || s->busy || !s->wrong.empty()) {
    if (s && !s->wrong.empty()) note_damage(s->wrong);
    error_text = (damage.empty() ? "message " + std::to_string(uid) + " is being written by another program" : damage) +
                 "; nothing was written";
    return kWriteFailed;
  }
  const uint32_t at = s->offset;
  const SqMessage m = with_draft(s->msg, d);
  SqIndex rec = base.index[pos];
  rec.hash = index_hash(m);
  if (!text) {
    uint8_t old[kSqMsgSize], now[kSqMsgSize];
    sq_build_message(s->msg, old);
    sq_build_message(m, now);
    const bool ok = write_changed(base.sqd.get(), old, now, kSqMsgSize, at + kSqFrameSize) &&
                    (rec.hash == base.index[pos].hash || write_index_at(pos, rec));
    if (ok) base.index[pos] = rec;
    return ok ? kWriteOk : kWriteFailed;
  }
  const SqSplitText split = sq_split_text(*text);
  const std::string body = frame_body(m, split);
  if (body.size() > UINT32_MAX / 2) return kWriteFailed;
  SqFrame f = s->frame;
  f.msg_length = static_cast<uint32_t>(body.size());
  f.clen = static_cast<uint32_t>(split.control.size());
  if (f.msg_length <= f.frame_length) {
    SqFrame busy = s->frame;
    busy.type = SQ_FRAME_UPDATE;
    const bool ok = write_frame(at, busy) && write_at(base.sqd.get(), body.data(), body.size(), at + kSqFrameSize) &&
                    write_frame(at, f) && write_index_at(pos, rec);
    if (ok) base.index[pos] = rec;
    return ok ? kWriteOk : kWriteFailed;
  }
  SqBaseHeader h = base.hdr;
  auto place = take_frame(h, f.msg_length);
  if (!place) return kWriteFailed;
  f.frame_length = place->length;
  uint8_t fh[kSqFrameSize];
  sq_build_frame(f, fh);
  std::string whole(reinterpret_cast<const char*>(fh), kSqFrameSize);
  whole += body;
  if (!place->reused) whole.resize(kSqFrameSize + place->length, '\0');
  rec.offset = place->offset;
  bool ok = write_at(base.sqd.get(), whole.data(), whole.size(), place->offset) &&
            (f.prev == 0 || write_u32(f.prev, kNextWord, place->offset)) &&
            (f.next == 0 || write_u32(f.next, kPrevWord, place->offset)) && write_index_at(pos, rec);
  if (!ok) return kWriteFailed;
  if (h.begin_frame == at) h.begin_frame = place->offset;
  if (h.last_frame == at) h.last_frame = place->offset;
  ok = free_frame(h, at) && write_base_header(h);
  if (ok) base.index[pos] = rec;
  return ok ? kWriteOk : kWriteFailed;
}

void end_writer() { writer = Writer{}; }

int finish_written_message() {
  if (!writer.active) return kWriteFailed;
  int r = kWriteFailed;
  if (begin_change(writer.is_new)) {
    r = writer.is_new ? commit_new() : commit_update(writer.uid, writer.draft, &writer.text);
    unlock_base();
  }
  end_writer();
  return r;
}

void close_message() {
  if (writer.active) finish_written_message();
  reset_reader();
}

void close_base() {
  close_message();
  base.window.drop();
  base.sqd.reset();
  base.sqi.reset();
  base.open = false;
  base.index.clear();
  base.hdr = SqBaseHeader{};
  base.raw = {};
}

// Adds `reply` to the answers of the message `answered` (UMSGIDs), in the
// first free slot; nothing when it is there or the list is full.
bool add_reply_link(uint32_t answered, uint32_t reply) {
  const size_t pos = position_of(answered);
  if (pos == base.index.size()) return false;
  auto s = read_stored(static_cast<uint32_t>(pos + 1), false);
  if (!s || s->busy || !s->wrong.empty()) return false;
  SqMessage m = s->msg;
  for (uint32_t& r : m.replies) {
    if (r == reply) return true;
    if (r == 0) {
      r = reply;
      uint8_t old[kSqMsgSize], now[kSqMsgSize];
      sq_build_message(s->msg, old);
      sq_build_message(m, now);
      return write_changed(base.sqd.get(), old, now, kSqMsgSize, s->offset + kSqFrameSize);
    }
  }
  return false;
}

// ---- last read ----

// The user's record in the last-read file: the offset of the identity in use.
uint32_t user_slot(const MsgArea& /*area*/) { return static_cast<uint32_t>(std::max(switch_vars.user_offset, 0)); }

// The UMSGID the user last read, from the last-read file.
std::optional<uint32_t> read_lastread(const std::string& path, const MsgArea& area) {
  UniqueFd fd(::open((path + ".sql").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  uint8_t b[4];
  if (!fd.valid() || read_at_least(fd.get(), b, 4, 4, static_cast<off_t>(user_slot(area)) * 4) != 4)
    return std::nullopt;
  return get32(b);
}

// Position of the highest message whose UMSGID is at most `uid` (1 when
// none is).
uint32_t position_at_most(uint32_t uid) {
  if (base.ascending) {
    const auto it = std::upper_bound(base.index.begin(), base.index.end(), uid,
                                     [](uint32_t u, const SqIndex& r) { return u < r.umsgid; });
    return std::max<uint32_t>(static_cast<uint32_t>(it - base.index.begin()), 1);
  }
  uint32_t pos = 1;
  for (size_t i = 0; i < base.index.size(); ++i)
    if (base.index[i].umsgid <= uid) pos = static_cast<uint32_t>(i + 1);
  return pos;
}

// What the scan of all areas read of each base, kept while the files are
// unchanged.
StampedReads scanned;

// The base header of a base that is not open, when it is a sound one.
std::optional<SqBaseHeader> scanned_header(const std::string& path) {
  const auto raw = scanned.get(path + ".sqd", "", [](int fd) -> std::optional<std::string> {
    std::string b(kSqBaseSize, '\0');
    if (read_at_least(fd, b.data(), b.size(), b.size(), 0) != b.size()) return std::nullopt;
    return b;
  });
  if (!raw) return std::nullopt;
  SqBaseHeader h = sq_parse_base(reinterpret_cast<const uint8_t*>(raw->data()));
  if (!sq_check_base(h).empty()) return std::nullopt;
  return h;
}

// The UMSGIDs of the first and last of `messages` index records.
std::optional<std::pair<uint32_t, uint32_t>> scanned_id_range(const std::string& path, uint32_t messages) {
  const auto ends = scanned.get(path + ".sqi", std::to_string(messages), [&](int fd) -> std::optional<std::string> {
    std::string b(2 * kSqIndexSize, '\0');
    const off_t last = static_cast<off_t>(messages - 1) * static_cast<off_t>(kSqIndexSize);
    if (read_at_least(fd, b.data(), kSqIndexSize, kSqIndexSize, 0) != kSqIndexSize ||
        read_at_least(fd, b.data() + kSqIndexSize, kSqIndexSize, kSqIndexSize, last) != kSqIndexSize)
      return std::nullopt;
    return b;
  });
  if (!ends) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(ends->data());
  return std::pair{get32(p + 4), get32(p + kSqIndexSize + 4)};
}

// The counts of a sound base whose UMSGIDs run without gaps, from its
// header, the first and last index records and the last-read record alone;
// nullopt when the base must be opened to be counted.
std::optional<uint32_t> quick_count(const std::string& path, MsgArea& area) {
  const auto h = scanned_header(path);
  if (!h) return std::nullopt;
  if (h->num_msg == 0) return 0;
  const auto ids = scanned_id_range(path, h->num_msg);
  if (!ids) return std::nullopt;
  const auto [lo, hi] = *ids;
  if (hi < lo || hi - lo != h->num_msg - 1) return std::nullopt;
  area.count_at_open = h->num_msg;
  if (auto uid = read_lastread(path, area))
    area.curr_msg = area.lastread_msg = *uid < lo ? 1 : std::min(*uid - lo + 1, h->num_msg);
  return h->num_msg;
}

}  // namespace

MessagePtr SquishMsgReadHeader(uint32_t msgn, int mode) {
  close_message();
  if (!base.sqd.valid()) return nullptr;
  check_base();
  const SqIndex* rec = record_of(msgn);
  if (!rec) return nullptr;
  auto msg = std::make_unique<MessageRecord>();
  msg->msgnum = rec->umsgid;
  auto s = read_message(msgn, mode == RD_WITH_TEXT);
  // Reading may have read the index again (another program changed it).
  if (const SqIndex* now = record_of(msgn)) msg->msgnum = now->umsgid;
  // A message header still all zero is one another program is writing.
  const bool busy = s && (s->busy || (s->msg.attr == 0 && s->msg.from.empty() && s->wrong.empty()));
  if (!s || busy || s->frame.id != kSqFrameId || s->frame.type != SQ_FRAME_MSG) {
    // Shown, not dropped: the user sees that the message is there.
    msg->from_name = msg->to_name = msg->subject = std::string();
    if (mode == RD_WITH_TEXT) {
      reader.HoldNote(busy ? std::string("This message is being written by another program")
                     : damage.empty() ? std::string("This message cannot be read") : damage);
    }
    return msg;
  }
  fill_record(*msg, s->msg, mode);
  if (mode == RD_WITH_TEXT) {
    std::string body = WithDamageNote(sq_text_with_control_lines(s->control, s->text), s->wrong);
    normalize(body);
    reader.Hold(std::move(body));
  }
  return msg;
}

std::optional<std::string> SquishMsgReadText(uint32_t /*msgn*/) { return reader.NextLine(); }

int SquishMsgWriteHeader(MessageRecord& msg, int mode) {
  close_message();
  error_text.clear();
  const bool is_new = (msg.flags & MSG_NEW) != 0;
  writer = Writer{.active = true, .is_new = is_new, .uid = msg.msgnum,
                  .draft = Draft{.from_name = msg.from_name, .to_name = msg.to_name, .subject = msg.subject,
                                 .date_written = msg.date_written, .date_arrived = msg.date_arrived,
                                 .attrib = msg.attrib, .scanned = (msg.flags & MSG_SCANNED) != 0,
                                 .reply_to = SquishMsgnToUid(msg.reply_to), .from_addr = msg.from_addr,
                                 .to_addr = msg.to_addr},
                  .text = {}};
  // Nothing reaches the files before the text is whole; a new message
  // takes its UMSGID then.
  if (mode == WR_WITH_TEXT) {
    if (is_new) {
      if (!base.open) {
        end_writer();
        error_text = "no Squish base is open";
        return kWriteFailed;
      }
      // The number the message will have unless a tosser adds one first.
      msg.msgnum = base.sqd.valid() ? std::max<uint32_t>(base.hdr.uid, 1) : 1;
    }
    return kWriteOk;
  }
  int r = kWriteFailed;
  if (begin_change(is_new)) {
    r = is_new ? commit_new() : commit_update(writer.uid, writer.draft, nullptr);
    unlock_base();
  }
  if (is_new && r == kWriteOk) msg.msgnum = writer.uid;
  end_writer();
  return r;
}

int SquishMsgWriteText(std::optional<std::string_view> text) {
  if (!writer.active) return kWriteFailed;
  if (!text) return finish_written_message();
  writer.text += *text;
  return kWriteOk;
}

int SquishMsgLinkReply(uint32_t answered, uint32_t reply) {
  close_message();
  error_text.clear();
  if (!begin_change(false)) return 0;
  const bool ok = add_reply_link(answered, reply);
  unlock_base();
  return ok ? 1 : 0;
}

int SquishMsgAbandon() {
  // Nothing reaches the files before the end of the text.
  if (writer.active) end_writer();
  return 1;
}

// Takes the message out of the chain, its record out of the index (later
// records move up, a blank one ends the file), frees its frame, then
// writes the header that no longer counts it.
int SquishMsgDelete(uint32_t msgnum) {
  close_message();
  error_text.clear();
  if (!begin_change(false)) return 0;
  int r = 0;
  const size_t pos = position_of(msgnum);
  if (pos < base.index.size()) {
    auto s = read_stored(static_cast<uint32_t>(pos + 1), false);
    if (s && !s->busy && s->wrong.empty()) {
      SqBaseHeader h = base.hdr;
      const SqFrame& f = s->frame;
      bool ok = (f.prev == 0 || write_u32(f.prev, kNextWord, f.next)) && (f.next == 0 || write_u32(f.next, kPrevWord, f.prev));
      for (size_t i = pos + 1; ok && i < base.index.size(); ++i) ok = write_index_at(i - 1, base.index[i]);
      ok = ok && write_index_at(base.index.size() - 1, SqIndex{0, kNoUid, kNoUid});
      if (ok) {
        if (h.begin_frame == s->offset) h.begin_frame = f.next;
        if (h.last_frame == s->offset) h.last_frame = f.prev;
        --h.num_msg;
        h.high_msg = h.num_msg;
        ok = free_frame(h, s->offset) && write_base_header(h);
      }
      if (ok) {
        base.index.erase(base.index.begin() + static_cast<std::ptrdiff_t>(pos));
        r = 1;
      }
    }
  }
  unlock_base();
  load_base();
  return r;
}

int SquishAreaSetLast(MsgArea& area) {
  if (!base.open || base.index.empty()) return kLastReadSaved;
  uint8_t b[4];
  put32(b, SquishMsgnToUid(area.lastread_msg));
  UniqueFd fd(open_regular(file_of(".sql"), O_RDWR | O_CREAT, kFileMode));
  if (!fd.valid()) return kLastReadNotSaved;
  const bool ok = write_at(fd.get(), b, sizeof b, static_cast<off_t>(user_slot(area)) * 4);
  return fd.reset() && ok ? kLastReadSaved : kLastReadNotSaved;
}

uint32_t SquishMsgAreaOpen(MsgArea& area) {
  close_base();
  error_text.clear();
  damage.clear();
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 0;
  base.path = area.path.value_or("");
  if (base.path.empty()) {
    error_text = "the area names no Squish base";
    return 0;
  }
  if (!open_files()) return 0;
  area.status = 1;
  base.open = true;
  if (base.sqd.valid()) load_base();
  if (base.index.empty()) return 0;
  area.count_at_open = count();
  if (auto uid = read_lastread(base.path, area)) area.curr_msg = area.lastread_msg = position_at_most(*uid);
  return count();
}

// Counts from the base header alone; the last-read position too when the
// UMSGIDs run without gaps (the first and last index records say so).
uint32_t SquishMsgAreaScan(MsgArea& area) {
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 0;
  if (area.path && !area.path->empty()) {
    if (auto n = quick_count(*area.path, area)) return *n;
    if (::access((*area.path + ".sqd").c_str(), F_OK) != 0 && errno == ENOENT) return 0;
  }
  const uint32_t n = SquishMsgAreaOpen(area);
  close_base();
  area.status = 0;
  return n;
}

int SquishMsgAreaClose() {
  close_base();
  if (have_current_area()) CurArea().status = 0;
  return 1;
}

int SquishMsgClose() {
  close_message();
  return 1;
}

uint32_t SquishUidToMsgn(uint32_t msgnum) {
  if (msgnum == 0) return 0;
  if (base.ascending) {
    auto it = std::lower_bound(base.index.begin(), base.index.end(), msgnum,
                               [](const SqIndex& r, uint32_t uid) { return r.umsgid < uid; });
    return it == base.index.end() || it->umsgid != msgnum ? 0 : static_cast<uint32_t>(it - base.index.begin()) + 1;
  }
  const size_t pos = position_of(msgnum);
  return pos == base.index.size() ? 0 : static_cast<uint32_t>(pos + 1);
}

uint32_t SquishMsgnToUid(uint32_t msgn) {
  const SqIndex* rec = record_of(msgn);
  return rec ? rec->umsgid : 0;
}

const std::string& SquishError() { return error_text; }

void SquishSetLockWait(int milliseconds) { lock_wait_ms = std::max(milliseconds, 0); }

}  // namespace tumek
