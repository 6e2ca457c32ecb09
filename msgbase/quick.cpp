// Owner of the open Hudson base: its files, the info record, the current
// board's list, the last header read, the text reader and the message being
// written.
#include "msgbase/quick.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "config/settings.h"
#include "core/date.h"
#include "core/normalc.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr size_t kBlockText = kHudsonBlockSize - 1;
constexpr size_t kLastReadBytes = 2 * kHudsonBoards;
constexpr int32_t kHighestNumber = 32767;  // message numbers are signed 16-bit
// Tossers and BBS packages that share a Hudson base lock one byte just past
// the info record of msginfo.bbs while they change the base; here that
// region lock is an fcntl write lock on the same byte.
constexpr off_t kLockOffset = kHudsonInfoSize + 1;
constexpr int kLockWaitMs = 10000;  // a tosser's run; then the write fails
constexpr int kLockPollMs = 50;

// Header field offsets.
enum : size_t {
  kNumber = 0, kPrevReply = 2, kNextReply = 4, kTimesRead = 6, kStartBlock = 8, kBlockCount = 10,
  kDestNet = 12, kDestNode = 14, kOrigNet = 16, kOrigNode = 18, kDestZone = 20, kOrigZone = 21,
  kCost = 22, kMsgAttr = 24, kNetAttr = 25, kBoard = 26, kPostTime = 27, kPostDate = 33, kTo = 42,
  kFrom = 78, kSubject = 114,
};
constexpr size_t kTimeWidth = 6, kDateWidth = 9, kNameWidth = 36, kSubjectWidth = 73;

// Attribute bits that map one to one.
struct AttrMap {
  size_t offset;  // kMsgAttr or kNetAttr
  uint8_t bit;
  MsgAttributes attribute;
};
constexpr AttrMap kAttrMap[] = {
    {kMsgAttr, QA_PRIVATE, ATTR_PRIVATE}, {kMsgAttr, QA_RECEIVED, ATTR_RECEIVED},
    {kMsgAttr, QA_LOCAL, ATTR_LOCAL},     {kNetAttr, 0x01, ATTR_KILL_SENT},
    {kNetAttr, 0x02, ATTR_SENT},          {kNetAttr, 0x04, ATTR_FILE_ATTACHED},
    {kNetAttr, 0x08, ATTR_CRASH},         {kNetAttr, 0x10, ATTR_RECEIPT_REQUEST},
    {kNetAttr, 0x20, ATTR_AUDIT_REQUEST}, {kNetAttr, 0x40, ATTR_IS_RECEIPT},
    {kNetAttr, 0x80, ATTR_DIRECT},
};

using Header = std::array<uint8_t, kHudsonHeaderSize>;

struct Info {
  uint16_t lowest = 0, highest = 0, total = 0;
  std::array<uint16_t, kHudsonBoards> active{};
};

struct Files {
  UniqueFd info, idx, hdr, txt, toidx;
};

Files files;
bool files_open = false;
bool base_locked = false;
std::string open_error;  // why the last scan found no base
Info info;
std::optional<std::vector<uint32_t>> board_list;  // absent until a scan succeeds
// The stored numbers of the board's messages, entry n - 1 for message n of
// the board; a board's numbers are not its positions (the boards share one
// sequence of numbers).
std::vector<uint32_t> board_numbers;
bool board_numbers_ascending = true;  // as the index holds them, almost always
int32_t board = 0;

Header header{};
uint32_t position = 0;
uint32_t start = 0, count = 0;
std::array<uint16_t, kHudsonBoards> qlast{}, qcur{};

struct TextReader {
  bool started = false;
  bool finished = false;
  std::string text;
  size_t pos = 0;
};
TextReader reader;

// The message being written, with what is needed to take it back.
struct Writer {
  bool active = false;
  bool text_started = false;
  bool is_new = false;
  uint32_t number = 0;  // of a new message
  int32_t board = 0;
  std::string carry;
  uint32_t first = 0, blocks = 0;
  uint32_t record = 0;
  off_t hdr_size = 0, idx_size = 0, toidx_size = 0, txt_size = 0;
  Info old_info;
  Header old_header{};
  std::array<uint8_t, kHudsonIndexSize> old_index{};
  std::array<uint8_t, kHudsonToIndexSize> old_toindex{};
};
Writer writer;

// Read-ahead over msghdr.bbs and msgtxt.bbs: reading a board in order then
// costs one read per window instead of several calls per message. Any write
// of ours, and every scan, forgets what was read.
constexpr size_t kWindowSize = 64 * 1024;
struct Window {
  std::vector<uint8_t> buf;
  off_t begin = 0;
  size_t len = 0;
  off_t known_size = -1;  // file size as last asked

  void forget() {
    len = 0;
    known_size = -1;
  }
  // The bytes at `offset`, up to `size` of them (`have` says how many), in
  // the window: valid until the next call.
  const uint8_t* view(int fd, size_t size, off_t offset, size_t& have) {
    if (offset < begin || offset + static_cast<off_t>(size) > begin + static_cast<off_t>(len)) {
      buf.resize(std::max(kWindowSize, size));
      begin = offset;
      len = read_at(fd, buf.data(), buf.size(), offset);
    }
    have = std::min(size, static_cast<size_t>(begin + static_cast<off_t>(len) - offset));
    return buf.data() + (offset - begin);
  }
  // Copies up to `size` bytes at `offset`; gives the number copied.
  size_t read(int fd, void* out, size_t size, off_t offset) {
    size_t have = 0;
    const uint8_t* p = view(fd, size, offset, have);
    std::memcpy(out, p, have);
    return have;
  }
  // True when the file reaches `end`; asks the system again before saying no.
  bool reaches(int fd, off_t end) {
    if (known_size >= end) return true;
    known_size = file_size(fd);
    return known_size >= end;
  }
};
Window hdr_window, txt_window;

void forget_windows() {
  hdr_window.forget();
  txt_window.forget();
}

std::string base_dir() {
  return string_vars.quickbbs_path && !string_vars.quickbbs_path->empty() ? *string_vars.quickbbs_path : ".";
}

bool have_current_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// Opens for reading and writing; a base on read-only media is still read.
// A missing file is not made: a directory without a base is reported, not
// filled with empty files.
UniqueFd open_base_file(std::string_view name) {
  std::string path = quick_file_path(base_dir(), name);
  int fd = open_regular(path, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open_regular(path, O_RDONLY);
  if (fd < 0 && open_error.empty()) {
    open_error = errno == ENOENT ? "no " + std::string(name) + " in " + base_dir()
                                 : base_dir() + "/" + std::string(name) + " is not a readable file";
  }
  return UniqueFd(fd);
}

bool set_base_lock(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  return ::fcntl(files.info.get(), F_SETLK, &fl) == 0;
}

// Takes the base's lock, waiting while another program holds it. Nothing
// is written without it; a file system without record locks is written
// as it is, since no program can lock there.
bool lock_base() {
  if (base_locked) return true;
  LockWait wait;
  for (int waited = 0;; waited += kLockPollMs) {
    if (set_base_lock(F_WRLCK) || errno == ENOLCK) {
      base_locked = true;
      return true;
    }
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
    if (waited >= kLockWaitMs || !wait.Step()) {
      NoteWriteFailure(0, true, LockHolder(files.info.get(), F_WRLCK, kLockOffset, 1));
      return false;
    }
    struct timespec pause {0, kLockPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

void unlock_base() {
  if (base_locked && files.info.valid()) set_base_lock(F_UNLCK);
  base_locked = false;
}

Info decode_info(const uint8_t* b) {
  Info i;
  i.lowest = get16(b);
  i.highest = get16(b + 2);
  i.total = get16(b + 4);
  for (int k = 0; k < kHudsonBoards; ++k) i.active[static_cast<size_t>(k)] = get16(b + 6 + 2 * k);
  return i;
}

std::array<uint8_t, kHudsonInfoSize> encode_info(const Info& i) {
  std::array<uint8_t, kHudsonInfoSize> b{};
  put16(b.data(), i.lowest);
  put16(b.data() + 2, i.highest);
  put16(b.data() + 4, i.total);
  for (int k = 0; k < kHudsonBoards; ++k) put16(b.data() + 6 + 2 * k, i.active[static_cast<size_t>(k)]);
  return b;
}

Info read_info() {
  std::array<uint8_t, kHudsonInfoSize> b{};
  if (read_at(files.info.get(), b.data(), b.size(), 0) != b.size()) return Info{};
  return decode_info(b.data());
}

bool write_info(const Info& i) {
  auto b = encode_info(i);
  return write_at(files.info.get(), b.data(), b.size(), 0);
}

// Length-prefixed string of a field; a length beyond the field is cut.
std::string_view pascal_view(const uint8_t* p, size_t width) {
  size_t len = std::min<size_t>(p[0], width - 1);
  return std::string_view(reinterpret_cast<const char*>(p + 1), len);
}

std::string pascal_text(const uint8_t* p, size_t width) { return std::string(pascal_view(p, width)); }

void put_pascal_text(uint8_t* p, size_t width, std::string_view text) {
  std::memset(p, 0, width);
  size_t len = std::min(text.size(), width - 1);
  p[0] = static_cast<uint8_t>(len);
  std::memcpy(p + 1, text.data(), len);
}

std::array<uint16_t, kHudsonBoards> read_words(std::string_view name, bool& opened) {
  std::array<uint16_t, kHudsonBoards> words{};
  UniqueFd fd(open_regular(quick_file_path(base_dir(), name), O_RDONLY));
  opened = fd.valid();
  if (!opened) return words;
  std::array<uint8_t, kLastReadBytes> b{};
  read_at(fd.get(), b.data(), b.size(), 0);
  for (size_t k = 0; k < words.size(); ++k) words[k] = get16(b.data() + 2 * k);
  return words;
}

bool write_words(std::string_view name, const std::array<uint16_t, kHudsonBoards>& words) {
  std::array<uint8_t, kLastReadBytes> b{};
  for (size_t k = 0; k < words.size(); ++k) put16(b.data() + 2 * k, words[k]);
  UniqueFd fd(open_regular(quick_file_path(base_dir(), name), O_RDWR | O_CREAT, kFileMode));
  if (!fd.valid()) return false;
  bool ok = write_at(fd.get(), b.data(), b.size(), 0);
  return fd.reset() && ok;
}

// A last-read word is a message number, as BBS packages keep it. It
// becomes the board's message holding that number, or when that one is
// gone, the last one below it; 0 when none is.
uint32_t number_to_message(uint32_t word, const std::vector<uint32_t>& numbers) {
  if (word == 0) return 0;
  for (size_t i = numbers.size(); i-- > 0;) {
    if (numbers[i] == word) return static_cast<uint32_t>(i + 1);
  }
  for (size_t i = numbers.size(); i-- > 0;) {
    if (numbers[i] < word) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

void add_to_board(uint32_t record, uint32_t number) {
  board_numbers_ascending = board_numbers_ascending && (board_numbers.empty() || board_numbers.back() < number);
  board_list->push_back(record);
  board_numbers.push_back(number);
}

void drop_from_board(uint32_t record) {
  if (!board_list) return;
  auto it = std::find(board_list->begin(), board_list->end(), record);
  if (it == board_list->end()) return;
  board_numbers.erase(board_numbers.begin() + (it - board_list->begin()));
  board_list->erase(it);
}

bool read_header_at(uint32_t record, Header& h) {
  return hdr_window.read(files.hdr.get(), h.data(), h.size(), static_cast<off_t>(record) * kHudsonHeaderSize) ==
         h.size();
}

bool write_header_at(uint32_t record, const Header& h) {
  forget_windows();
  return write_at(files.hdr.get(), h.data(), h.size(), static_cast<off_t>(record) * kHudsonHeaderSize);
}

bool write_index_at(uint32_t record, int32_t number, int32_t brd) {
  uint8_t b[kHudsonIndexSize];
  put16(b, static_cast<uint32_t>(number));
  b[2] = static_cast<uint8_t>(brd);
  return write_at(files.idx.get(), b, sizeof b, static_cast<off_t>(record) * kHudsonIndexSize);
}

// The post date and time fields as one text, "MM-DD-YY HH:MM".
std::string date_and_time(const Header& h) {
  std::string_view date = pascal_view(h.data() + kPostDate, kDateWidth);
  std::string_view time = pascal_view(h.data() + kPostTime, kTimeWidth);
  std::string text;
  text.reserve(date.size() + 1 + time.size());
  text.append(date).append(1, ' ').append(time);
  return text;
}

void fill_record(MessageRecord& msg, const Header& h, int mode) {
  msg.msgnum = get16(h.data() + kNumber);
  if (mode != RD_LIST) {
    // A link to a message that is not on the board (gone, or never there)
    // reads as none.
    msg.reply_to = QuickUidToMsgn(get16(h.data() + kPrevReply));
    msg.replies[0] = QuickUidToMsgn(get16(h.data() + kNextReply));
  }
  // Read back so that a header update carries them over unchanged.
  msg.times_read = get16(h.data() + kTimesRead);
  msg.cost = get16(h.data() + kCost);
  msg.to_addr.zone = h[kDestZone];
  msg.to_addr.net = get16(h.data() + kDestNet);
  msg.to_addr.node = get16(h.data() + kDestNode);
  msg.from_addr.zone = h[kOrigZone];
  msg.from_addr.net = get16(h.data() + kOrigNet);
  msg.from_addr.node = get16(h.data() + kOrigNode);
  msg.to_addr.flags = msg.from_addr.flags = NetAddress::fidonet;
  msg.to_name = pascal_text(h.data() + kTo, kNameWidth);
  msg.from_name = pascal_text(h.data() + kFrom, kNameWidth);
  msg.subject = pascal_text(h.data() + kSubject, kSubjectWidth);
  msg.date_written = parsedate(date_and_time(h));
  MsgAttributes a = 0;
  for (const auto& m : kAttrMap) {
    if (h[m.offset] & m.bit) a |= m.attribute;
  }
  if (h[kMsgAttr] & QA_HIGH) a |= ATTR_HOLD;
  msg.attrib = a;
}

void put_attributes(Header& h, MsgAttributes a, const MsgArea& area) {
  uint8_t msg_attr = 0, net_attr = 0;
  for (const auto& m : kAttrMap) {
    if (a & m.attribute) (m.offset == kMsgAttr ? msg_attr : net_attr) |= m.bit;
  }
  // The out bits ask the tosser to export the message: never for one
  // stored as sent already.
  const bool to_export = !(a & ATTR_SENT);
  if (area.is(AREA_NETMAIL)) msg_attr |= QA_NETMAIL | (to_export ? QA_NET_OUT : 0);
  if (area.is(AREA_ECHOMAIL) && to_export) msg_attr |= QA_ECHO_OUT;
  h[kMsgAttr] = msg_attr;
  h[kNetAttr] = net_attr;
}

void put_date(Header& h, time_t t) {
  struct tm b {};
  if (localtime_r(&t, &b) == nullptr) b = tm{};
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d", b.tm_hour % 100, b.tm_min % 100);
  put_pascal_text(h.data() + kPostTime, kTimeWidth, text);
  snprintf(text, sizeof text, "%02d-%02d-%02d", (b.tm_mon + 1) % 100, b.tm_mday % 100, ((b.tm_year % 100) + 100) % 100);
  put_pascal_text(h.data() + kPostDate, kDateWidth, text);
}

Header build_header(const MessageRecord& msg, uint32_t number, uint32_t first, uint32_t blocks,
                    const MsgArea& area) {
  Header h{};
  put16(h.data() + kNumber, number);
  put16(h.data() + kPrevReply, QuickMsgnToUid(msg.reply_to));
  put16(h.data() + kNextReply, QuickMsgnToUid(msg.replies[0]));
  put16(h.data() + kTimesRead, static_cast<uint32_t>(msg.times_read));
  put16(h.data() + kStartBlock, first);
  put16(h.data() + kBlockCount, blocks);
  put16(h.data() + kDestNet, static_cast<uint32_t>(msg.to_addr.net));
  put16(h.data() + kDestNode, static_cast<uint32_t>(msg.to_addr.node));
  put16(h.data() + kOrigNet, static_cast<uint32_t>(msg.from_addr.net));
  put16(h.data() + kOrigNode, static_cast<uint32_t>(msg.from_addr.node));
  h[kDestZone] = static_cast<uint8_t>(msg.to_addr.zone);
  h[kOrigZone] = static_cast<uint8_t>(msg.from_addr.zone);
  put16(h.data() + kCost, static_cast<uint32_t>(msg.cost));
  put_attributes(h, msg.attrib, area);
  h[kBoard] = static_cast<uint8_t>(area.board);
  put_date(h, msg.date_written);
  put_pascal_text(h.data() + kTo, kNameWidth, msg.to_name.value_or(""));
  put_pascal_text(h.data() + kFrom, kNameWidth, msg.from_name.value_or(""));
  put_pascal_text(h.data() + kSubject, kSubjectWidth, msg.subject.value_or(""));
  return h;
}

// The stored header with only what `msg` changed from what the stored
// record reads as: the attribute bits one by one, the other fields whole.
// The number, the board, the text blocks, the reply links the record left
// as read and every byte of an unchanged field stay as the tosser wrote
// them, so an update never moves a message to another board.
Header patch_header(const Header& stored, const MessageRecord& msg, const MsgArea& area) {
  MessageRecord was;
  fill_record(was, stored, RD_HEADER_ONLY);
  const Header built = build_header(msg, get16(stored.data() + kNumber), 0, 0, area);
  Header h = stored;
  auto take = [&](size_t offset, size_t size) {
    std::copy_n(built.begin() + static_cast<ptrdiff_t>(offset), size, h.begin() + static_cast<ptrdiff_t>(offset));
  };
  auto take_if = [&](size_t offset, size_t size, bool changed) {
    if (changed) take(offset, size);
  };
  take_if(kPrevReply, 2, msg.reply_to != was.reply_to);
  take_if(kNextReply, 2, msg.replies[0] != was.replies[0]);
  take_if(kTimesRead, 2, msg.times_read != was.times_read);
  take_if(kCost, 2, msg.cost != was.cost);
  take_if(kDestNet, 2, msg.to_addr.net != was.to_addr.net);
  take_if(kDestNode, 2, msg.to_addr.node != was.to_addr.node);
  take_if(kOrigNet, 2, msg.from_addr.net != was.from_addr.net);
  take_if(kOrigNode, 2, msg.from_addr.node != was.from_addr.node);
  take_if(kDestZone, 1, msg.to_addr.zone != was.to_addr.zone);
  take_if(kOrigZone, 1, msg.from_addr.zone != was.from_addr.zone);
  take_if(kPostTime, kTimeWidth + kDateWidth, msg.date_written != was.date_written);
  take_if(kTo, kNameWidth, msg.to_name.value_or("") != *was.to_name);
  take_if(kFrom, kNameWidth, msg.from_name.value_or("") != *was.from_name);
  take_if(kSubject, kSubjectWidth, msg.subject.value_or("") != *was.subject);
  auto set_bit = [&](size_t offset, uint8_t bit, MsgAttributes attribute) {
    if ((msg.attrib & attribute) == (was.attrib & attribute)) return;
    h[offset] = static_cast<uint8_t>((msg.attrib & attribute) ? h[offset] | bit : h[offset] & ~bit);
  };
  for (const auto& m : kAttrMap) set_bit(m.offset, m.bit, m.attribute);
  set_bit(kMsgAttr, QA_HIGH, ATTR_HOLD);
  return h;
}

// The header record of a stored message: the last one read when it carries
// that number, else the board's record whose index and header both do.
std::optional<uint32_t> find_record(uint32_t number) {
  Header h{};
  if (read_header_at(position, h) && get16(h.data() + kNumber) == number && h[kBoard] == board) return position;
  if (!board_list) return std::nullopt;
  for (uint32_t record : *board_list) {
    uint8_t b[kHudsonIndexSize] = {};
    if (read_at(files.idx.get(), b, sizeof b, static_cast<off_t>(record) * kHudsonIndexSize) != sizeof b) continue;
    if (get16(b) == number && read_header_at(record, h) && get16(h.data() + kNumber) == number) return record;
  }
  return std::nullopt;
}

// Changes counts of msginfo.bbs by a difference. Callers apply it to the
// counts as the file holds them now, read under the base's lock, so that
// what a tosser added since our scan stands.
void count_change(Info& i, int32_t brd, int delta) {
  auto step = [delta](uint16_t& count) {
    int32_t v = static_cast<int32_t>(count) + delta;
    count = static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 0xFFFF));
  };
  if (brd >= 1 && brd <= kHudsonBoards) step(i.active[static_cast<size_t>(brd - 1)]);
  step(i.total);
}

// Puts every file back as it was before the message being written.
void roll_back() {
  if (!writer.active) return;
  forget_windows();
  if (writer.is_new) {
    write_info(writer.old_info);
    info = writer.old_info;
    ::ftruncate(files.hdr.get(), writer.hdr_size);
    ::ftruncate(files.idx.get(), writer.idx_size);
    ::ftruncate(files.toidx.get(), writer.toidx_size);
    drop_from_board(writer.record);
  } else {
    write_header_at(writer.record, writer.old_header);
    write_at(files.idx.get(), writer.old_index.data(), writer.old_index.size(),
             static_cast<off_t>(writer.record) * kHudsonIndexSize);
    write_at(files.toidx.get(), writer.old_toindex.data(), writer.old_toindex.size(),
             static_cast<off_t>(writer.record) * kHudsonToIndexSize);
  }
  if (writer.text_started) ::ftruncate(files.txt.get(), writer.txt_size);
  writer = Writer{};
  unlock_base();
}

// Start block and block count are 16-bit words: a text that would end past
// the last block they can name is refused, never stored with a count or a
// start that wrapped round and points at other messages' text.
constexpr uint32_t kLastAddressableBlock = 0xFFFF;

bool write_block(std::string_view text) {
  if (writer.first + writer.blocks > kLastAddressableBlock || writer.blocks >= 0xFFFF) return false;
  forget_windows();
  std::array<uint8_t, kHudsonBlockSize> block{};
  block[0] = static_cast<uint8_t>(text.size());
  std::memcpy(block.data() + 1, text.data(), text.size());
  off_t at = static_cast<off_t>(writer.first + writer.blocks) * kHudsonBlockSize;
  if (!write_at(files.txt.get(), block.data(), block.size(), at)) return false;
  ++writer.blocks;
  return true;
}

bool store_records();

int finish_text() {
  if (!write_block(writer.carry)) return kWriteFailed;
  put16(header.data() + kStartBlock, writer.first);
  put16(header.data() + kBlockCount, writer.blocks);
  if (!store_records()) return kWriteFailed;
  start = writer.first;
  count = writer.blocks;
  writer = Writer{};
  unlock_base();
  return kWriteOk;
}

void reset_reader() {
  reader.started = reader.finished = false;
  reader.text.clear();  // keeps its capacity for the next message
  reader.pos = 0;
}

// Joins the used part of each block, normalized on the way.
void load_text() {
  reader.started = true;
  std::string& text = reader.text;
  size_t got = 0;
  const uint8_t* blocks = txt_window.view(files.txt.get(), static_cast<size_t>(count) * kHudsonBlockSize,
                                          static_cast<off_t>(start) * kHudsonBlockSize, got);
  text.resize(got);
  size_t out = 0;
  for (size_t b = 0; b < got; b += kHudsonBlockSize) {
    size_t used = std::min<size_t>(blocks[b], std::min(kBlockText, got - b - 1));
    out += normalize_into(std::string_view(reinterpret_cast<const char*>(blocks + b + 1), used), text.data() + out);
  }
  text.resize(out);
}

}  // namespace

std::string quick_file_path(const std::string& dir, std::string_view name) {
  std::string exact = dir + "/" + std::string(name);
  if (::access(exact.c_str(), F_OK) == 0) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return exact;
  std::string found;
  while (const struct dirent* e = ::readdir(d)) {
    if (std::strlen(e->d_name) == name.size() && ::strncasecmp(e->d_name, name.data(), name.size()) == 0) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found.empty() ? exact : found;
}

void QuickCloseFiles() {
  if (writer.active) roll_back();
  unlock_base();
  files = Files{};
  files_open = false;
  board_list.reset();
  board_numbers.clear();
  reset_reader();
}

const std::vector<uint32_t>& QuickBoardList() {
  static const std::vector<uint32_t> none;
  return board_list ? *board_list : none;
}

uint32_t quick_scan(MsgArea& area) {
  QuickCloseFiles();
  open_error.clear();
  files.info = open_base_file("msginfo.bbs");
  files.idx = open_base_file("msgidx.bbs");
  files.txt = open_base_file("msgtxt.bbs");
  files.hdr = open_base_file("msghdr.bbs");
  files.toidx = open_base_file("msgtoidx.bbs");
  if (!files.info.valid() || !files.idx.valid() || !files.txt.valid() || !files.hdr.valid() || !files.toidx.valid()) {
    QuickCloseFiles();
    return 0;
  }
  files_open = true;
  forget_windows();
  board = area.board;
  info = read_info();

  board_list.emplace();
  board_numbers.clear();
  board_numbers_ascending = true;
  bool valid_board = area.board >= 1 && area.board <= kHudsonBoards;
  off_t idx_size = file_size(files.idx.get());
  std::vector<uint8_t> idx(static_cast<size_t>(std::max<off_t>(idx_size, 0)));
  idx.resize(read_at(files.idx.get(), idx.data(), idx.size(), 0));
  for (size_t i = 0; i + kHudsonIndexSize <= idx.size(); i += kHudsonIndexSize) {
    auto number = static_cast<int16_t>(get16(&idx[i]));
    if (valid_board && number > 0 && idx[i + 2] == area.board) {
      add_to_board(static_cast<uint32_t>(i / kHudsonIndexSize), static_cast<uint32_t>(number));
    }
  }

  auto found = static_cast<uint32_t>(board_list->size());
  area.lowest = 1;
  area.count_at_open = area.msg_count = found;
  bool opened = false;
  qlast = read_words("lastread.bbs", opened);
  size_t slot = valid_board ? static_cast<size_t>(area.board - 1) : 0;
  if (opened && valid_board) area.lastread_msg = qlast[slot];
  qcur = read_words("current.bbs", opened);
  area.curr_msg = opened && valid_board ? qcur[slot] : area.lastread_msg;
  area.lastread_msg = number_to_message(area.lastread_msg, board_numbers);
  area.curr_msg = number_to_message(area.curr_msg, board_numbers);
  return found;
}

uint32_t QuickMsgAreaOpen(MsgArea& area) {
  uint32_t n = quick_scan(area);
  area.status = files_open ? 1 : 0;
  return n;
}

const std::string& QuickOpenError() { return open_error; }

MessagePtr QuickMsgReadHeader(uint32_t msgn, int mode) {
  reset_reader();
  if (!board_list || msgn < 1 || msgn > board_list->size()) return nullptr;
  uint32_t record = (*board_list)[msgn - 1];
  if (!hdr_window.reaches(files.hdr.get(), (static_cast<off_t>(record) + 1) * static_cast<off_t>(kHudsonHeaderSize))) {
    return nullptr;
  }
  size_t have = 0;
  const uint8_t* h =
      hdr_window.view(files.hdr.get(), kHudsonHeaderSize, static_cast<off_t>(record) * kHudsonHeaderSize, have);
  if (have != kHudsonHeaderSize) return nullptr;
  uint32_t first = get16(h + kStartBlock), blocks = get16(h + kBlockCount);
  if (!txt_window.reaches(files.txt.get(), static_cast<off_t>(first + blocks) * static_cast<off_t>(kHudsonBlockSize))) {
    return nullptr;
  }
  if (h[kMsgAttr] & QA_DELETED) return nullptr;
  std::memcpy(header.data(), h, kHudsonHeaderSize);
  position = record;
  start = first;
  count = blocks;
  // Every member has its initializer: the record need not be zeroed first.
  MessagePtr msg = std::make_unique_for_overwrite<MessageRecord>();
  fill_record(*msg, header, mode);
  return msg;
}

std::optional<std::string> QuickMsgReadText(uint32_t msgn) {
  if (static_cast<int32_t>(msgn) < 0) {
    reset_reader();
    return std::nullopt;
  }
  // After the last line the reader stays finished until the next header.
  if (reader.finished || !files_open) return std::nullopt;
  if (!reader.started) {
    if (count == 0) {
      reader.finished = true;
      return std::nullopt;
    }
    load_text();
  }
  size_t lf = reader.text.find('\n', reader.pos);
  if (lf != std::string::npos) {
    std::string line = reader.text.substr(reader.pos, lf + 1 - reader.pos);
    reader.pos = lf + 1;
    return line;
  }
  std::string last = reader.text.substr(reader.pos);
  reset_reader();
  reader.finished = true;
  return last;
}

namespace {

// A new message goes at the end of the header, index and recipient files,
// numbered one above the highest number msginfo.bbs holds now. Nothing is
// written yet: see store_new_records.
bool prepare_new_header(MessageRecord& msg, Writer& w, const MsgArea& area) {
  if (area.board < 1 || area.board > kHudsonBoards) return false;
  info = read_info();
  w.old_info = info;
  if (info.highest >= kHighestNumber) return false;
  w.record = static_cast<uint32_t>(w.hdr_size / static_cast<off_t>(kHudsonHeaderSize));
  w.number = info.highest + 1u;
  w.board = area.board;
  writer = w;
  header = build_header(msg, w.number, 0, 0, area);
  msg.msgnum = w.number;
  start = count = 0;
  return true;
}

// A stored message's header is changed field by field (see patch_header).
bool prepare_update(const MessageRecord& msg, Writer& w, const MsgArea& area) {
  auto record = find_record(msg.msgnum);
  if (!record || !read_header_at(*record, w.old_header)) return false;
  w.record = *record;
  read_at(files.idx.get(), w.old_index.data(), w.old_index.size(), static_cast<off_t>(w.record) * kHudsonIndexSize);
  read_at(files.toidx.get(), w.old_toindex.data(), w.old_toindex.size(),
          static_cast<off_t>(w.record) * kHudsonToIndexSize);
  writer = w;
  header = patch_header(w.old_header, msg, area);
  start = get16(header.data() + kStartBlock);
  count = get16(header.data() + kBlockCount);
  return true;
}

// A new message's records go in the order that keeps the base whole at
// every step: its text blocks are written before this; then the recipient
// index and the header, which nobody finds before the index names them;
// then the index record; the counts last. A stop in between leaves at worst
// text blocks or records that nothing counts or names, never a counted
// message without its text.
bool store_new_records() {
  Info counted = writer.old_info;
  count_change(counted, writer.board, +1);
  counted.highest = static_cast<uint16_t>(writer.number);
  forget_windows();
  if (!write_at(files.toidx.get(), header.data() + kTo, kHudsonToIndexSize,
                static_cast<off_t>(writer.record) * kHudsonToIndexSize) ||
      !write_header_at(writer.record, header) ||
      !write_index_at(writer.record, static_cast<int32_t>(writer.number), writer.board) || !write_info(counted)) {
    return false;
  }
  info = counted;
  add_to_board(writer.record, writer.number);
  return true;
}

// A stored message's header is changed in place, after its new text, if
// any, is written; its index record and the counts stay as they are.
bool store_changed_header() {
  forget_windows();
  if (!write_changed(files.hdr.get(), writer.old_header.data(), header.data(), header.size(),
                     static_cast<off_t>(writer.record) * kHudsonHeaderSize)) {
    return false;
  }
  return std::equal(header.begin() + kTo, header.begin() + kTo + kNameWidth, writer.old_header.begin() + kTo) ||
         write_at(files.toidx.get(), header.data() + kTo, kHudsonToIndexSize,
                  static_cast<off_t>(writer.record) * kHudsonToIndexSize);
}

bool store_records() { return writer.is_new ? store_new_records() : store_changed_header(); }

}  // namespace

int QuickMsgWriteHeader(MessageRecord& msg, int mode) {
  if (writer.active) roll_back();
  if (!files_open || !board_list || !have_current_area()) return kWriteFailed;
  if (!lock_base()) return kWriteFailed;
  forget_windows();
  const MsgArea& area = CurArea();
  Writer w;
  w.active = true;
  w.is_new = (msg.flags & MSG_NEW) != 0;
  w.hdr_size = file_size(files.hdr.get());
  w.idx_size = file_size(files.idx.get());
  w.toidx_size = file_size(files.toidx.get());
  w.txt_size = file_size(files.txt.get());
  bool ok = w.hdr_size >= 0 && w.idx_size >= 0 && w.toidx_size >= 0 && w.txt_size >= 0 &&
            (w.is_new ? prepare_new_header(msg, w, area) : prepare_update(msg, w, area));
  // With a text to follow, the records are stored after it (finish_text).
  if (ok && mode != WR_WITH_TEXT) ok = store_records();
  if (!ok) {
    if (writer.active) roll_back();
    unlock_base();
    return kWriteFailed;
  }
  position = writer.record;
  if (mode != WR_WITH_TEXT) {
    writer = Writer{};
    unlock_base();
  }
  return kWriteOk;
}

int QuickMsgWriteText(std::optional<std::string_view> text) {
  if (!writer.active) return kWriteFailed;
  if (!writer.text_started) {
    writer.text_started = true;
    // A file cut short inside a block keeps that block: new text starts after it.
    writer.first = static_cast<uint32_t>((writer.txt_size + kHudsonBlockSize - 1) / kHudsonBlockSize);
    writer.blocks = 0;
    writer.carry.clear();
  }
  int result = kWriteOk;
  if (text) {
    writer.carry.append(*text);
    size_t done = 0;
    while (writer.carry.size() - done >= kBlockText) {
      if (!write_block(std::string_view(writer.carry).substr(done, kBlockText))) {
        result = kWriteFailed;
        break;
      }
      done += kBlockText;
    }
    writer.carry.erase(0, done);
  } else {
    result = finish_text();
  }
  if (result != kWriteOk) roll_back();
  return result;
}

// The answer's previous-reply word already names the answered message
// (build_header); the answered message's next-reply word names its first
// answer, and keeps it when it has one.
int QuickMsgLinkReply(uint32_t answered, uint32_t reply) {
  const uint32_t n = QuickUidToMsgn(answered);
  MessagePtr header = n != 0 ? QuickMsgReadHeader(n, RD_HEADER_ONLY) : nullptr;
  if (!header) return 0;
  if (header->replies[0] != 0) return 1;
  header->replies[0] = QuickUidToMsgn(reply);
  return QuickMsgWriteHeader(*header, WR_HEADER_ONLY) == kWriteOk ? 1 : 0;
}

int QuickMsgAbandon() {
  roll_back();
  return 1;
}

// A delete changes the header's attribute byte, the index record and the
// counts; when one of them cannot be written, those already written are put
// back, so a failed delete leaves the message whole and counted.
int QuickMsgDelete(uint32_t msgnum) {
  if (!files_open || !lock_base()) return 0;
  forget_windows();
  auto record = find_record(msgnum);
  Header h{};
  uint8_t idx[kHudsonIndexSize] = {};
  bool ok = record && read_header_at(*record, h) &&
            read_at(files.idx.get(), idx, sizeof idx, static_cast<off_t>(*record) * kHudsonIndexSize) == sizeof idx;
  if (ok) {
    // The index says which board counts the message.
    const bool was_active = static_cast<int16_t>(get16(idx)) > 0 && !(h[kMsgAttr] & QA_DELETED);
    const off_t attr_at = static_cast<off_t>(*record) * kHudsonHeaderSize + kMsgAttr;
    const off_t idx_at = static_cast<off_t>(*record) * kHudsonIndexSize;
    const uint8_t old_attr = h[kMsgAttr];
    const uint8_t new_attr = old_attr | QA_DELETED;
    const bool header_done = write_changed(files.hdr.get(), &old_attr, &new_attr, 1, attr_at);
    const bool index_done = header_done && write_index_at(*record, -1, idx[2]);
    bool counted = true;
    if (index_done && was_active) {
      info = read_info();
      Info fewer = info;
      count_change(fewer, idx[2], -1);
      counted = write_info(fewer);
      if (counted) info = fewer;
      else write_info(info);
    }
    ok = header_done && index_done && counted;
    if (!ok) {
      if (index_done) write_at(files.idx.get(), idx, sizeof idx, idx_at);
      if (header_done) write_at(files.hdr.get(), &old_attr, 1, attr_at);
    }
  }
  unlock_base();
  start = count = position = 0;
  reset_reader();
  return ok ? 1 : 0;
}

int QuickAreaSetLast(MsgArea& area) {
  if (area.board < 1 || area.board > kHudsonBoards) return 0;
  size_t slot = static_cast<size_t>(area.board - 1);
  const uint32_t number = QuickMsgnToUid(area.curr_msg);
  qlast[slot] = qcur[slot] = static_cast<uint16_t>(number);
  bool ok = write_words("lastread.bbs", qlast);
  ok = write_words("current.bbs", qcur) && ok;
  return ok ? 1 : 0;
}

int QuickMsgAreaClose() {
  if (have_current_area()) CurArea().status = 0;
  return 1;
}

int QuickMsgClose() {
  // A message left open is stored as it stands rather than lost: a text
  // begun is ended; without one, a stored message keeps its old text.
  if (writer.active && writer.text_started) {
    QuickMsgWriteText(std::nullopt);
  } else if (writer.active) {
    if (!store_records()) roll_back();
    unlock_base();
  }
  writer = Writer{};
  return 0;
}

uint32_t QuickUidToMsgn(uint32_t msgnum) {
  if (msgnum == 0) return 0;
  auto it = board_numbers_ascending ? std::lower_bound(board_numbers.begin(), board_numbers.end(), msgnum)
                                    : std::find(board_numbers.begin(), board_numbers.end(), msgnum);
  return it == board_numbers.end() || *it != msgnum ? 0 : static_cast<uint32_t>(it - board_numbers.begin()) + 1;
}

uint32_t QuickMsgnToUid(uint32_t msgn) {
  return msgn == 0 || msgn > board_numbers.size() ? 0 : board_numbers[msgn - 1];
}

}  // namespace tumek
