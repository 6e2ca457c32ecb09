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
#include <cstring>

#include "config/settings.h"
#include "msgbase/fileio.h"
#include "core/normalc.h"
#include "msgtext/date.h"

namespace tumek {

namespace {

constexpr size_t kTextBlock = 4095;  // bytes per read; also the longest line handed out
constexpr mode_t kFileMode = 0644;
constexpr uint32_t kMaxCreateTries = 65536;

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
struct Writer {
  bool active = false;
  bool is_new = false;
  uint32_t number = 0;
  std::string final_path;
  std::string temp_path;  // rewrites of stored messages go here first
  off_t pos = 0;
};
Writer writer;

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

void remove_number(uint32_t number) {
  auto it = std::find(msgarr.begin(), msgarr.end(), number);
  if (it != msgarr.end()) msgarr.erase(it);
}

// Throws away the message being written: nothing partial stays on disk.
void drop_written_message() {
  if (!writer.active) return;
  fp.reset();
  if (writer.is_new) {
    ::unlink(writer.final_path.c_str());
    remove_number(writer.number);
  } else {
    ::unlink(writer.temp_path.c_str());
  }
  writer = Writer{};
}

// Ends the text with its zero byte and puts the message in place.
int finish_written_message() {
  if (!writer.active) return kWriteFailed;
  const uint8_t zero = 0;
  bool ok = write_at(fp.get(), &zero, 1, writer.pos);
  ok = fp.reset() && ok;
  if (ok && !writer.is_new) ok = ::rename(writer.temp_path.c_str(), writer.final_path.c_str()) == 0;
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

void scan_area(const std::string& dir) {
  msgarr.clear();
  if (msgarr.capacity() < 256) msgarr.reserve(256);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const struct dirent* e = ::readdir(d)) {
    if (auto number = fido_file_number(e->d_name)) msgarr.push_back(*number);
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

// Creates the first free "<n>.msg" from the asked-for number on. Exclusive
// creation never opens a file a tosser has just made.
int create_new_file(const std::string& dir, uint32_t& number) {
  if (number == 0) number = 1;
  for (uint32_t tries = 0; tries < kMaxCreateTries; ++tries, ++number) {
    int fd = ::open(message_path(dir, number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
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
  return fd;
}

int write_new(MessageRecord& msg, int mode, const std::string& dir) {
  uint32_t number = msg.msgnum;
  int fd = create_new_file(dir, number);
  if (fd < 0) return kWriteFailed;
  fp.reset(fd);
  msgarr_ascending = msgarr_ascending && (msgarr.empty() || msgarr.back() < number);
  msgarr.push_back(number);
  writer = Writer{.active = true, .is_new = true, .number = number,
                  .final_path = message_path(dir, number), .temp_path = {}, .pos = 0};
  auto h = build_header(msg);
  if (!write_at(fp.get(), h.data(), h.size(), 0)) {
    drop_written_message();
    return kWriteFailed;
  }
  msg.msgnum = number;
  writer.pos = kFidoHeaderSize;
  if (mode == WR_WITH_TEXT) return kWriteOk;
  writer.active = false;  // header only: the file is complete as it is
  return fp.reset() ? kWriteOk : kWriteFailed;
}

int update_header(MessageRecord& msg, const std::string& dir) {
  UniqueFd fd(::open(message_path(dir, msg.msgnum).c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.valid()) return kWriteFailed;
  auto h = build_header(msg);
  bool ok = write_at(fd.get(), h.data(), h.size(), 0);
  return fd.reset() && ok ? kWriteOk : kWriteFailed;
}

int rewrite_message(MessageRecord& msg, const std::string& dir) {
  std::string final_path = message_path(dir, msg.msgnum);
  std::string temp_path;
  int fd = create_temp_beside(final_path, temp_path);
  if (fd < 0) return kWriteFailed;
  fp.reset(fd);
  writer = Writer{.active = true, .is_new = false, .number = msg.msgnum,
                  .final_path = final_path, .temp_path = temp_path, .pos = 0};
  auto h = build_header(msg);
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
  int fd = ::open(message_path(current_directory(), number).c_str(), O_RDONLY | O_CLOEXEC);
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
  if (!text) return finish_written_message();
  if (!write_at(fp.get(), text->data(), text->size(), writer.pos)) {
    drop_written_message();
    return kWriteFailed;
  }
  writer.pos += static_cast<off_t>(text->size());
  return kWriteOk;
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
  if (!msgarr.empty()) {
    put16(words, FidoMsgnToUid(area.curr_msg));
    put16(words + 2, FidoMsgnToUid(area.lastread_msg));
  }
  UniqueFd fd(::open(lastread_path(area).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode));
  if (!fd.valid()) return 0;
  bool ok = write_at(fd.get(), words, sizeof words, 0);
  return fd.reset() && ok ? 1 : 0;
}

uint32_t FidoMsgAreaOpen(MsgArea& area) {
  close_message();
  area.lowest = area.count_at_open = area.curr_msg = area.lastread_msg = 1;
  area.status = 1;
  scan_area(directory_of(area));

  uint16_t word0 = 0, word1 = 0;
  UniqueFd fd(::open(lastread_path(area).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.valid()) {
    uint8_t b[4] = {};
    size_t n = read_at(fd.get(), b, 2, 0);
    word0 = n == 0 ? 10 : n == 1 ? b[0] : get16(b);
    word1 = read_at(fd.get(), b + 2, 2, 2) == 2 ? get16(b + 2) : word0;
  }
  uint32_t count = static_cast<uint32_t>(msgarr.size());
  if (count == 0) return 0;
  area.count_at_open = count;
  auto current_limit = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word0)));
  uint32_t i = count;
  while (i > 1 && msgarr[i - 1] > current_limit) --i;
  area.curr_msg = i;
  i = count;
  while (i > 1 && msgarr[i - 1] != word1) --i;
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
