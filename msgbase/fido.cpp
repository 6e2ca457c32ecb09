// Owner of the open Fido area: its list of stored numbers, the one open
// message file, the text reader and the message being written.
#include "msgbase/fido.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "config/settings.h"
#include "core/date.h"
#include "core/normalc.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

constexpr size_t kTextBlock = 4095;  // bytes per read; also the longest line handed out
constexpr mode_t kFileMode = 0644;
constexpr uint32_t kMaxCreateTries = 65536;
constexpr uint32_t kMaxLastReadWord = 0xFFFF;

// Header field offsets.
enum : size_t {
  kFrom = 0, kTo = 36, kSubject = 72, kDate = 144, kTimesRead = 164, kDestNode = 166, kOrigNode = 168,
  kCost = 170, kOrigNet = 172, kDestNet = 174, kDateWritten = 176, kDateArrived = 180, kReplyTo = 184,
  kAttrib = 186, kNextReply = 188,
};
constexpr size_t kNameWidth = 36, kSubjectWidth = 72, kDateWidth = 20;

std::vector<uint32_t> msgarr;
// True while msgarr strictly ascends (always after a scan; a new message
// file may take a lower number), so that a stored number is found by halving.
bool msgarr_ascending = true;
UniqueFd fp;

// Text reader: normalized data not yet handed out, and where the file goes on.
struct TextReader {
  enum class State { idle, reading, finished } state = State::idle;
  std::string data;
  size_t pos = 0;
  off_t file_pos = 0;
  bool at_end = false;  // the terminating zero or the end of the file was reached
};
TextReader reader;

// The header and the first block of text come in one read: a message that
// fits in a block then costs a single read. The block is handed to the text
// reader as its first read would have given it.
struct FirstRead {
  std::array<char, kFidoHeaderSize + kTextBlock> buf;
  size_t text_len = 0;
  bool pending = false;
};
FirstRead first_read;

// The message being written (WriteHeader mode 2 up to the end of its text).
// Both a new message and a rewritten one are written to a file of their
// own beside the others and take the message's name only when whole.
struct Writer {
  bool active = false;
  bool is_new = false;
  uint32_t number = 0;  // a new message's: the one it is meant to get
  std::string dir;
  std::string final_path;  // a rewritten message's
  std::string temp_path;
  off_t pos = 0;
  // The record WriteHeader was given, for a new message's final number;
  // only the end of the text writes to it, while the caller holds it.
  MessageRecord* record = nullptr;
};
Writer writer;

// The highest number this run gave a new message in each directory. A
// tosser that exported that message keeps its number as its mark: a new
// message must go above it even after the file was deleted.
std::map<std::string, uint32_t> handed_out;

bool have_current_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

std::string directory_of(const MsgArea& area) { return area.path && !area.path->empty() ? *area.path : "."; }

std::string current_directory() { return have_current_area() ? directory_of(CurArea()) : std::string("."); }

std::string message_path(const std::string& dir, uint32_t number) {
  return dir + "/" + std::to_string(number) + ".msg";
}

std::string lastread_path(const MsgArea& area) {
  return directory_of(area) + "/" + string_vars.lastread_file.value_or("lastread");
}

void reset_reader() {
  reader.state = TextReader::State::idle;
  reader.data.clear();  // keeps its room for the next message
  reader.pos = 0;
  reader.file_pos = 0;
  reader.at_end = false;
  first_read.pending = false;
}

// Throws away the message being written: nothing partial stays on disk.
void drop_written_message() {
  if (!writer.active) return;
  fp.reset();
  ::unlink(writer.temp_path.c_str());
  writer = Writer{};
}

uint32_t lowest_new_number(const std::string& dir);

// Gives a whole new message file its name "<n>.msg": the first free one
// from `number` on. The step fails when the name exists, so a file a
// tosser made in the meantime is never replaced and the number is ours
// alone.
bool name_new_file(const std::string& dir, const std::string& temp, uint32_t& number) {
  number = std::max(number, lowest_new_number(dir));
  for (uint32_t tries = 0; tries < kMaxCreateTries; ++tries, ++number) {
    const std::string path = message_path(dir, number);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without that rename: a second name made the same way.
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// A new message has its name: the area lists it, and the run remembers
// the number.
void note_new_number(const std::string& dir, uint32_t number) {
  msgarr_ascending = msgarr_ascending && (msgarr.empty() || msgarr.back() < number);
  msgarr.push_back(number);
  uint32_t& highest = handed_out[dir];
  highest = std::max(highest, number);
}

// Ends the text with its zero byte and puts the message in place; a new
// message's number, when it had to change, goes to `numbered`.
int finish_written_message(MessageRecord* numbered = nullptr) {
  if (!writer.active) return kWriteFailed;
  const uint8_t zero = 0;
  bool ok = write_at(fp.get(), &zero, 1, writer.pos);
  ok = fp.reset() && ok;
  if (ok && writer.is_new) {
    ok = name_new_file(writer.dir, writer.temp_path, writer.number);
    if (ok) note_new_number(writer.dir, writer.number);
    if (ok && numbered) numbered->msgnum = writer.number;
  } else if (ok) {
    ok = ::rename(writer.temp_path.c_str(), writer.final_path.c_str()) == 0;
  }
  if (!ok) {
    drop_written_message();
    return kWriteFailed;
  }
  writer = Writer{};
  return kWriteOk;
}

void close_message() {
  if (writer.active) finish_written_message();
  fp.reset();
  reset_reader();
}

// A named pipe, a device or a directory called "<n>.msg" is no message.
bool is_regular_entry(int dir_fd, const struct dirent* e) {
  if (e->d_type == DT_REG) return true;
  if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
  struct stat st {};
  return ::fstatat(dir_fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

void scan_area(const std::string& dir) {
  msgarr.clear();
  if (msgarr.capacity() < 256) msgarr.reserve(256);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const struct dirent* e = ::readdir(d)) {
    auto number = fido_file_number(e->d_name);
    if (number && is_regular_entry(::dirfd(d), e)) msgarr.push_back(*number);
  }
  ::closedir(d);
  std::sort(msgarr.begin(), msgarr.end());
  msgarr_ascending = std::adjacent_find(msgarr.begin(), msgarr.end()) == msgarr.end();
}

void fill_header(MessageRecord& msg, const uint8_t* h, int mode) {
  msg.from_name = fixed_text(h + kFrom, kNameWidth);
  msg.to_name = fixed_text(h + kTo, kNameWidth);
  msg.subject = fixed_text(h + kSubject, kSubjectWidth);
  msg.date_written = parsedate(fixed_text(h + kDate, kDateWidth));
  msg.times_read = get16(h + kTimesRead);
  msg.cost = get16(h + kCost);
  int32_t zone = have_current_area() ? CurArea().addr.zone : 0;
  msg.to_addr = NetAddress{.zone = zone, .net = get16(h + kDestNet), .node = get16(h + kDestNode),
                           .point = 0, .domain = std::nullopt, .flags = NetAddress::fidonet};
  msg.from_addr = NetAddress{.zone = zone, .net = get16(h + kOrigNet), .node = get16(h + kOrigNode),
                             .point = 0, .domain = std::nullopt, .flags = NetAddress::fidonet};
  DosStamp arrived;
  std::copy_n(h + kDateArrived, 4, arrived.begin());
  if (arrived != DosStamp{}) msg.date_arrived = dosdateToTimeT(arrived);
  msg.attrib = get16(h + kAttrib);
  if (mode != RD_LIST) {
    msg.reply_to = FidoUidToMsgn(get16(h + kReplyTo));
    msg.replies[0] = FidoUidToMsgn(get16(h + kNextReply));
  }
}

void put_stamp(uint8_t* p, time_t t) {
  DosStamp s;
  timet_to_char(t, s);
  std::copy(s.begin(), s.end(), p);
}

// A reply link names a stored number in 16 bits; one that does not fit is
// left out rather than pointing at another message.
uint32_t link_field(uint32_t msgn) {
  uint32_t number = FidoMsgnToUid(msgn);
  return number <= 0xFFFF ? number : 0;
}

std::array<uint8_t, kFidoHeaderSize> build_header(const MessageRecord& msg) {
  std::array<uint8_t, kFidoHeaderSize> h{};
  put_fixed_text(h.data() + kFrom, kNameWidth, msg.from_name);
  put_fixed_text(h.data() + kTo, kNameWidth, msg.to_name);
  put_fixed_text(h.data() + kSubject, kSubjectWidth, msg.subject);
  put_fixed_text(h.data() + kDate, kDateWidth - 1, mtime(msg.date_written));
  put16(h.data() + kTimesRead, static_cast<uint32_t>(msg.times_read));
  put16(h.data() + kDestNode, static_cast<uint32_t>(msg.to_addr.node));
  put16(h.data() + kOrigNode, static_cast<uint32_t>(msg.from_addr.node));
  put16(h.data() + kCost, static_cast<uint32_t>(msg.cost));
  put16(h.data() + kOrigNet, static_cast<uint32_t>(msg.from_addr.net));
  put16(h.data() + kDestNet, static_cast<uint32_t>(msg.to_addr.net));
  if (switch_vars.OpusDate) {
    put_stamp(h.data() + kDateWritten, time(nullptr));
    std::copy_n(h.data() + kDateWritten, 4, h.data() + kDateArrived);
  } else {
    put_stamp(h.data() + kDateWritten, msg.date_written);
    if (msg.date_arrived != 0) put_stamp(h.data() + kDateArrived, msg.date_arrived);
  }
  put16(h.data() + kReplyTo, link_field(msg.reply_to));
  put16(h.data() + kAttrib, msg.attrib);
  put16(h.data() + kNextReply, link_field(msg.replies[0]));
  return h;
}

// Tossers keep their high-water mark in 1.msg: the reply-to field holds
// the stored number of the last message they exported, and only messages
// numbered above it are sent. A new message therefore goes above it and
// above every stored message, and never into 1.msg itself.
uint32_t lowest_new_number(const std::string& dir) {
  uint32_t floor = msgarr.empty() ? 0 : *std::max_element(msgarr.begin(), msgarr.end());
  if (auto it = handed_out.find(dir); it != handed_out.end()) floor = std::max(floor, it->second);
  UniqueFd fd(open_regular(message_path(dir, 1), O_RDONLY));
  uint8_t mark[2] = {};
  if (fd.valid() && read_at(fd.get(), mark, sizeof mark, kReplyTo) == sizeof mark) {
    floor = std::max<uint32_t>(floor, get16(mark));
  }
  return std::max<uint32_t>(floor + 1, 2);
}

// A new message is written under a name no tosser takes for a message
// ("tumek-<pid>-<n>.tmp"), made exclusively.
int create_new_file(const std::string& dir, std::string& temp_path) {
  static uint32_t serial = 0;
  for (uint32_t tries = 0; tries < kMaxCreateTries; ++tries) {
    temp_path = dir + "/tumek-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      NoteWriteFailure(errno);
      return -1;
    }
  }
  return -1;
}

// A stored message rewritten with its text is written beside it and renamed
// over it at the end, so a failure leaves the stored message as it was.
int create_temp_beside(const std::string& final_path, std::string& temp_path) {
  struct stat st {};
  if (::stat(final_path.c_str(), &st) != 0) return -1;
  temp_path = final_path + ".tmp";
  ::unlink(temp_path.c_str());
  int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (fd < 0) NoteWriteFailure(errno);
  return fd;
}

// The record gets the number the message is meant to take; should a tosser
// take that one before the message is whole, the end of the text gives it
// the next free one.
int write_new(MessageRecord& msg, int mode, const std::string& dir) {
  std::string temp_path;
  int fd = create_new_file(dir, temp_path);
  if (fd < 0) return kWriteFailed;
  fp.reset(fd);
  writer = Writer{.active = true, .is_new = true, .number = std::max(msg.msgnum, lowest_new_number(dir)),
                  .dir = dir, .final_path = {}, .temp_path = temp_path, .pos = 0, .record = &msg};
  auto h = build_header(msg);
  if (!write_at(fp.get(), h.data(), h.size(), 0)) {
    drop_written_message();
    return kWriteFailed;
  }
  msg.msgnum = writer.number;
  writer.pos = kFidoHeaderSize;
  if (mode == WR_WITH_TEXT) return kWriteOk;
  // Header only: the file is whole as it is.
  bool ok = fp.reset();
  ok = ok && name_new_file(dir, temp_path, writer.number);
  if (!ok) {
    drop_written_message();
    return kWriteFailed;
  }
  note_new_number(dir, writer.number);
  msg.msgnum = writer.number;
  writer = Writer{};
  return kWriteOk;
}

using Header = std::array<uint8_t, kFidoHeaderSize>;

// The stored header with only the fields that `msg` changed from what the
// stored bytes read as. Everything else stays byte for byte as the tosser
// wrote it: a date text in another form, the stamps, links to messages
// that are not in the area, bytes after a name's terminator.
Header patch_header(const Header& stored, const MessageRecord& msg) {
  MessageRecord was;
  fill_header(was, stored.data(), RD_HEADER_ONLY);
  const Header built = build_header(msg);
  Header h = stored;
  auto take = [&](size_t offset, size_t size) {
    std::copy_n(built.begin() + static_cast<ptrdiff_t>(offset), size, h.begin() + static_cast<ptrdiff_t>(offset));
  };
  auto take_word_if = [&](size_t offset, int64_t value) {
    if (static_cast<uint16_t>(value) != get16(stored.data() + offset)) take(offset, 2);
  };
  if (msg.from_name.value_or("") != *was.from_name) take(kFrom, kNameWidth);
  if (msg.to_name.value_or("") != *was.to_name) take(kTo, kNameWidth);
  if (msg.subject.value_or("") != *was.subject) take(kSubject, kSubjectWidth);
  if (msg.date_written != was.date_written) {
    take(kDate, kDateWidth);
    take(kDateWritten, 4);
    if (switch_vars.OpusDate) take(kDateArrived, 4);
  }
  if (msg.date_arrived != was.date_arrived) take(kDateArrived, 4);
  take_word_if(kTimesRead, msg.times_read);
  take_word_if(kCost, msg.cost);
  take_word_if(kDestNode, msg.to_addr.node);
  take_word_if(kDestNet, msg.to_addr.net);
  take_word_if(kOrigNode, msg.from_addr.node);
  take_word_if(kOrigNet, msg.from_addr.net);
  take_word_if(kAttrib, msg.attrib);
  if (msg.reply_to != was.reply_to) take(kReplyTo, 2);
  if (msg.replies[0] != was.replies[0]) take(kNextReply, 2);
  return h;
}

// The header of a stored message, when the file holds a whole one.
std::optional<Header> read_stored_header(int fd) {
  Header h{};
  if (read_at(fd, h.data(), h.size(), 0) != h.size()) return std::nullopt;
  return h;
}

// A header-only update changes the fields it changes, in place. A file too
// short to hold a header is not a message we may write into.
int update_header(MessageRecord& msg, const std::string& dir) {
  UniqueFd fd(open_regular(message_path(dir, msg.msgnum), O_RDWR));
  if (!fd.valid()) return kWriteFailed;
  auto stored = read_stored_header(fd.get());
  if (!stored) return kWriteFailed;
  const Header h = patch_header(*stored, msg);
  bool ok = write_changed(fd.get(), stored->data(), h.data(), h.size(), 0);
  return fd.reset() && ok ? kWriteOk : kWriteFailed;
}

int rewrite_message(MessageRecord& msg, const std::string& dir) {
  std::string final_path = message_path(dir, msg.msgnum);
  std::optional<Header> stored;
  {
    UniqueFd old(open_regular(final_path, O_RDONLY));
    if (!old.valid()) return kWriteFailed;
    stored = read_stored_header(old.get());
  }
  std::string temp_path;
  int fd = create_temp_beside(final_path, temp_path);
  if (fd < 0) return kWriteFailed;
  fp.reset(fd);
  writer = Writer{.active = true, .is_new = false, .number = msg.msgnum, .dir = dir,
                  .final_path = final_path, .temp_path = temp_path, .pos = 0, .record = nullptr};
  const Header h = stored ? patch_header(*stored, msg) : build_header(msg);
  if (!write_at(fp.get(), h.data(), h.size(), 0)) {
    drop_written_message();
    return kWriteFailed;
  }
  writer.pos = kFidoHeaderSize;
  return kWriteOk;
}

// Appends the next block of the file's text to the reader's data.
void read_more_text() {
  std::array<char, kTextBlock> block;
  const char* bytes = block.data();
  size_t n = 0;
  if (first_read.pending && reader.file_pos == static_cast<off_t>(kFidoHeaderSize)) {
    first_read.pending = false;
    bytes = first_read.buf.data() + kFidoHeaderSize;
    n = first_read.text_len;
  } else {
    size_t room = kTextBlock - std::min(kTextBlock - 1, reader.data.size() - reader.pos);
    n = read_at(fp.get(), block.data(), room, reader.file_pos);
  }
  reader.file_pos += static_cast<off_t>(n);
  if (n == 0) {
    reader.at_end = true;
    return;
  }
  std::string_view chunk(bytes, n);
  if (reader.state == TextReader::State::idle) {
    // zero bytes between header and text belong to neither
    size_t first = chunk.find_first_not_of('\0');
    chunk.remove_prefix(first == std::string_view::npos ? chunk.size() : first);
    if (!chunk.empty()) reader.state = TextReader::State::reading;
  }
  size_t zero = chunk.find('\0');
  if (zero != std::string_view::npos) {
    chunk = chunk.substr(0, zero);
    reader.at_end = true;
  }
  reader.data.erase(0, reader.pos);
  reader.pos = 0;
  normalize_append(reader.data, chunk);
}

// A stored number that a 16-bit word cannot hold is saved as the highest
// the word can; the position then lies before the real one, so nothing
// unread is skipped, and the caller is told that it did not fit.
uint16_t lastread_word(uint32_t msgn, bool& fits) {
  uint32_t number = FidoMsgnToUid(msgn);
  if (number <= kMaxLastReadWord) return static_cast<uint16_t>(number);
  fits = false;
  return static_cast<uint16_t>(kMaxLastReadWord);
}

// The two words of the last-read file; nullopt when there is no usable
// file (missing, not a regular file, or shorter than a word: an empty
// file is a save that never finished, not a position).
std::optional<std::array<uint16_t, 2>> read_lastread(const MsgArea& area) {
  UniqueFd fd(open_regular(lastread_path(area), O_RDONLY));
  if (!fd.valid()) return std::nullopt;
  uint8_t b[4] = {};
  size_t n = read_at(fd.get(), b, sizeof b, 0);
  if (n < 2) return std::nullopt;
  uint16_t word0 = get16(b);
  return std::array<uint16_t, 2>{word0, n == 4 ? get16(b + 2) : word0};
}

}  // namespace

std::optional<uint32_t> fido_file_number(std::string_view name) {
  constexpr std::string_view kExt = ".msg";
  if (name.size() <= kExt.size() || name.substr(name.size() - kExt.size()) != kExt) return std::nullopt;
  std::string_view digits = name.substr(0, name.size() - kExt.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;  // "01.msg" is not the file of message 1
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

const std::vector<uint32_t>& FidoMessageNumbers() { return msgarr; }

MessagePtr FidoMsgReadHeader(uint32_t msgn, int mode) {
  close_message();
  uint32_t number = FidoMsgnToUid(msgn);
  if (number == 0) return nullptr;
  int fd = open_regular(message_path(current_directory(), number), O_RDONLY);
  if (fd < 0) return nullptr;
  fp.reset(fd);
  std::array<uint8_t, kFidoHeaderSize> h{};  // missing bytes read as zero
  if (mode == RD_WITH_TEXT) {
    auto& buf = first_read.buf;
    size_t got = read_at_least(fp.get(), buf.data(), buf.size(), kFidoHeaderSize, 0);
    std::memcpy(h.data(), buf.data(), std::min(got, kFidoHeaderSize));
    first_read.text_len = got > kFidoHeaderSize ? got - kFidoHeaderSize : 0;
    first_read.pending = true;
  } else {
    read_at(fp.get(), h.data(), h.size(), 0);
  }
  auto msg = std::make_unique<MessageRecord>();
  msg->msgnum = number;
  fill_header(*msg, h.data(), mode);
  if (mode != RD_WITH_TEXT) fp.reset();
  return msg;
}

std::optional<std::string> FidoMsgReadText(uint32_t /*msgn*/) {
  // After the last line the reader stays finished until the next header.
  if (reader.state == TextReader::State::finished || !fp.valid()) return std::nullopt;
  if (reader.state == TextReader::State::idle) {
    reader.file_pos = kFidoHeaderSize;
    read_more_text();
    if (reader.state == TextReader::State::idle && reader.at_end && reader.file_pos == kFidoHeaderSize) {
      reader.state = TextReader::State::finished;
      return std::nullopt;  // nothing after the header
    }
    reader.state = TextReader::State::reading;
  }
  for (;;) {
    size_t lf = reader.data.find('\n', reader.pos);
    if (lf != std::string::npos) {
      std::string line = reader.data.substr(reader.pos, lf + 1 - reader.pos);
      reader.pos = lf + 1;
      return line;
    }
    size_t rest = reader.data.size() - reader.pos;
    if (rest >= kTextBlock) {
      // An over-long line goes out in pieces without line feed; the reader
      // above joins them like a wrapped paragraph.
      std::string piece = reader.data.substr(reader.pos, kTextBlock);
      reader.pos += kTextBlock;
      return piece;
    }
    if (reader.at_end) {
      std::string last = reader.data.substr(reader.pos);
      reader.data.clear();
      reader.pos = 0;
      reader.state = TextReader::State::finished;
      return last;
    }
    read_more_text();
  }
}

int FidoMsgWriteHeader(MessageRecord& msg, int mode) {
  close_message();
  std::string dir = current_directory();
  if (msg.flags & MSG_NEW) return write_new(msg, mode, dir);
  if (mode == WR_WITH_TEXT) return rewrite_message(msg, dir);
  return update_header(msg, dir);
}

int FidoMsgWriteText(std::optional<std::string_view> text) {
  if (!writer.active) return kWriteFailed;
  if (!text) return finish_written_message(writer.record);
  if (!write_at(fp.get(), text->data(), text->size(), writer.pos)) {
    drop_written_message();
    return kWriteFailed;
  }
  writer.pos += static_cast<off_t>(text->size());
  return kWriteOk;
}

// The answered header's next-reply field names the answer when it names
// no message of the area yet: an existing link to the first answer stays
// (the others are found through MSGID and REPLY). Its other fields stay as
// stored.
int FidoMsgLinkReply(uint32_t answered, uint32_t reply) {
  const uint32_t n = FidoUidToMsgn(answered);
  MessagePtr header = n != 0 ? FidoMsgReadHeader(n, RD_HEADER_ONLY) : nullptr;
  if (!header) return 0;
  if (header->replies[0] != 0) return 1;
  header->replies[0] = FidoUidToMsgn(reply);
  return FidoMsgWriteHeader(*header, WR_HEADER_ONLY) == kWriteOk ? 1 : 0;
}

int FidoMsgAbandon() {
  if (!writer.active) return 1;
  drop_written_message();
  return 1;
}

int FidoMsgDelete(uint32_t msgnum) {
  close_message();
  std::string dir = current_directory();
  bool removed = ::unlink(message_path(dir, msgnum).c_str()) == 0;
  scan_area(dir);
  return removed ? 1 : 0;
}

int FidoAreaSetLast(MsgArea& area) {
  uint8_t words[4] = {};
  bool fits = true;
  if (!msgarr.empty()) {
    put16(words, lastread_word(area.curr_msg, fits));
    put16(words + 2, lastread_word(area.lastread_msg, fits));
  }
  // Written beside and renamed over the old file: a full disk never leaves
  // an empty or half-written position behind.
  if (!replace_file(lastread_path(area), std::string_view(reinterpret_cast<const char*>(words), sizeof words),
                    kFileMode)) {
    return kLastReadNotSaved;
  }
  return fits ? kLastReadSaved : kLastReadEarlier;
}

uint32_t FidoMsgAreaOpen(MsgArea& area) {
  close_message();
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 1;
  scan_area(directory_of(area));

  // Stored numbers are unsigned words: 40000 is 40000, not a negative.
  const std::optional<std::array<uint16_t, 2>> stored = read_lastread(area);
  uint32_t count = static_cast<uint32_t>(msgarr.size());
  if (count == 0) return 0;
  area.count_at_open = count;
  // Without last-read words no message is current or read yet, as in a
  // Hudson board: the reader starts at the first one, the personal-mail
  // scan looks at the first one too, and passing through saves nothing.
  if (!stored) {
    area.curr_msg = area.lastread_msg = 0;
    return count;
  }
  const std::array<uint16_t, 2>& words = *stored;
  uint32_t i = count;
  while (i > 1 && msgarr[i - 1] > words[0]) --i;
  area.curr_msg = i;
  // No last-read file, or a last-read number 0: nothing has been read yet,
  // so every message counts as new.
  if (words[1] == 0) {
    area.lastread_msg = 0;
    return count;
  }
  i = count;
  while (i > 1 && msgarr[i - 1] != words[1]) --i;
  area.lastread_msg = i;
  return count;
}

int FidoMsgAreaClose() {
  close_message();
  if (have_current_area()) CurArea().status = 0;
  return 1;
}

int FidoMsgClose() {
  close_message();
  return 1;
}

uint32_t FidoUidToMsgn(uint32_t msgnum) {
  if (msgnum == 0) return 0;
  auto it = msgarr_ascending ? std::lower_bound(msgarr.begin(), msgarr.end(), msgnum)
                             : std::find(msgarr.begin(), msgarr.end(), msgnum);
  return it == msgarr.end() || *it != msgnum ? 0 : static_cast<uint32_t>(it - msgarr.begin()) + 1;
}

uint32_t FidoMsgnToUid(uint32_t msgn) {
  if (msgn == 0 || msgn > msgarr.size()) return 0;
  return msgarr[msgn - 1];
}

}  // namespace tumek
