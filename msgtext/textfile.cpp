// Import of text files into message lines and export of lines to files.
#include "msgtext/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/charset.h"
#include "core/date.h"
#include "core/netaddr.h"
#include "core/utf8.h"
#include "msgtext/quote.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

// Appends a line with `text` after `last` (or starts a list); returns it.
TextLine* append_line(TextLine*& head, TextLine* last, std::string text) {
  // Passing null as `last` starts a list. The head is set only for that first line, so callers
  // keep one head and pass the returned line back in for the next call.
  TextLine* line = InsertLine(last);
  line->text = std::move(text);
  if (head == nullptr) head = line;
  return line;
}

// The line must not be null.
TextLine* last_of(TextLine* line) {
  while (line->next) line = line->next;
  return line;
}

std::string frame_line(const std::string& name, std::string_view what) {
  return "   ----- " + name + " " + std::string(what) + " -----\n";
}

// Bytes of the form 10xxxxxx come after the first byte of a UTF-8 character.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The next piece of a file line starting at `pos`: up to and with its line
// feed, at most kImportPiece bytes of text (a few more to end a UTF-8
// character); CR before LF and NULs dropped.
std::string next_piece(std::string_view bytes, size_t& pos) {
  std::string piece;
  // Once the piece is full, only bytes that continue a character are still taken, so a cut does
  // not fall inside one. A line feed found at that point starts the next piece.
  while (pos < bytes.size() && (piece.size() < kImportPiece || continues_character(bytes[pos]))) {
    const char c = bytes[pos++];
    // Skipped bytes still move pos on, so the result can be empty although bytes were used up;
    // text_to_lines passes over such a piece.
    if (c == '\0') continue;
    if (c == '\r' && pos < bytes.size() && bytes[pos] == '\n') continue;
    piece += c;
    if (c == '\n') break;
  }
  return piece;
}

// Owns one descriptor and closes it on every early return. Copying is ruled out because two owners
// would close the same number twice, and by the second time it could belong to another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership without closing; the caller must have taken the number with get() first.
  void release() { fd_ = -1; }
  // Closes now; false when the close reported an error (lost data).
  bool close() {
    const int fd = fd_;
    // Cleared before the close, so the destructor does not try again even when the close reports
    // an error.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Characters an imported text keeps: tab, line feed and all that print.
bool keeps_character(char32_t ch) {
  if (ch == '\t' || ch == '\n') return true;
  // Works on decoded characters, not on bytes: in a DOS character set the bytes 0x80 to 0x9F are
  // letters, and only after decoding does that range mean control characters.
  return !IsControlChar(ch) && !(ch >= 0x80 && ch < 0xA0);  // C0, DEL, C1
}

// Appends to out until the end of the file. On failure the bytes read so far remain in out, and
// the caller has to drop them.
bool read_all(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, size_t(n));
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

std::string getfilename(std::string_view path) {
  // Both kinds of slash end a folder name, so "C:\docs\a.txt" gives "A.TXT". A path ending in a
  // slash gives an empty name.
  const size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  if (name.size() > 64) name.resize(64);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string import_text(std::string_view bytes, std::string_view charset) {
  const std::string decoded =
      IsValidUtf8(bytes) ? std::string(bytes)
                         : DecodeText(bytes, charset == "UTF-8" ? kDefaultCharset : charset);
  std::string out;
  out.reserve(decoded.size());
  for (size_t pos = 0; pos < decoded.size();) {
    const size_t at = pos;
    const char32_t ch = NextChar(decoded, &pos);
    if (ch == '\r') {
      // A CR before a line feed is dropped and the line feed kept on the next turn; a CR alone
      // becomes a line feed. Both "a\r\nb" and "a\rb" give "a\nb".
      if (pos == decoded.size() || decoded[pos] != '\n') out += '\n';
    } else if (keeps_character(ch)) {
      // Copies the bytes of the character just read, so nothing has to be encoded again.
      out.append(decoded, at, pos - at);
    }
  }
  return out;
}

// Builds a new list the caller owns. Without a frame, text that gives no lines returns null; with
// one there are at least the two frame lines. A margin of 0 or less leaves long pieces unwrapped.
TextLine* text_to_lines(std::string_view bytes, int margin, const std::string* frame_name) {
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  if (frame_name) last = append_line(head, last, frame_line(*frame_name, "begins"));
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::string piece = next_piece(bytes, pos);
    if (piece.empty()) continue;
    last = append_line(head, last, std::move(piece));
    // The new line is the last of the list, so reflow only splits it.
    if (margin > 0 && last->text.size() >= size_t(margin)) {
      wrap(last, margin);
      // Wrapping may have added lines after this one, and the next piece must go behind them all.
      last = last_of(last);
    }
  }
  if (frame_name) last = append_line(head, last, frame_line(*frame_name, "ends"));
  return head;
}

// Puts the file's lines in after `line`, which must not be null, and returns the last line of the
// result, where the editor can go on. All checks and reading come before the list is touched, so a
// null result for a failure leaves the lines as they were.
TextLine* import_file(const std::string& path, TextLine* line, int margin, bool frame, std::string_view charset) {
  // Only a regular file: a FIFO or a device could hang the editor or never
  // end. O_NONBLOCK keeps the open itself from waiting on a FIFO.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return nullptr;
  struct stat st {};
  // Asked of the open descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::string bytes;
  if (!read_all(fd.get(), bytes)) return nullptr;
  const std::string name = getfilename(path);
  TextLine* head = text_to_lines(import_text(bytes, charset), margin, frame ? &name : nullptr);
  // A readable file that gave no lines is no failure when the current line has text: the line
  // itself comes back. With an empty line the result is null.
  if (head == nullptr) return line->text.empty() ? nullptr : line;
  TextLine* tail = last_of(head);
  // An empty line takes the first imported text itself, so no blank line is left above the import.
  if (line->text.empty()) {
    line->text = std::move(head->text);
    line->flags = head->flags;
    TextLine* rest = head->next;
    delete head;
    // With a single imported line, tail pointed to the node just deleted, so this return must come
    // before tail is used.
    if (rest == nullptr) return line;
    rest->prev = nullptr;
    head = rest;
  }
  // The tail is joined to the following lines first, because line->next is overwritten two steps
  // later.
  tail->next = line->next;
  if (line->next) line->next->prev = tail;
  line->next = head;
  head->prev = line;
  return tail;
}

// The moved-from object is left with -1, so only one of the two closes the descriptor.
ExportFile::ExportFile(ExportFile&& other) noexcept : fd_(other.fd_), terminal_(other.terminal_) { other.fd_ = -1; }

ExportFile& ExportFile::operator=(ExportFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would be lost without this close. The self-test above matters
    // because a move onto itself would otherwise close the file it keeps.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    terminal_ = other.terminal_;
    other.fd_ = -1;
  }
  return *this;
}

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Works once: the descriptor is given up whatever the outcome, and a second call gives
// cannot_open. The text is taken by value because it is altered for a terminal.
ExportResult ExportFile::write_and_close(std::string text) {
  if (fd_ < 0) return ExportResult::cannot_open;
  if (terminal_) {
    // Escape sequences in a message are not the terminal's business.
    for (char& c : text) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) c = '.';
    }
    // Added after the loop, which would have turned the form feed into a dot as well.
    text += '\f';
  }
  // The local owner takes the descriptor over, and fd_ is cleared so the destructor does not close
  // it again.
  Fd fd(fd_);
  fd_ = -1;
  const bool written = write_all(fd.get(), text);
  // The close stands first in the test so that it happens even after a failed write. Its own error
  // counts too, since some file systems report lost data only then.
  if (!fd.close() || !written) return ExportResult::write_failed;
  return ExportResult::ok;
}

ExportFile open_export(const std::string& path, bool append, std::string& reason) {
  // O_NONBLOCK: a pipe nobody reads fails at once instead of hanging the
  // program; O_NOCTTY: a terminal named here never becomes ours.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  if (path.empty()) {
    reason = "no file name";
    return {};
  }
  if (append) {
    // Only a regular file is appended to; O_TRUNC is not used here, so
    // looking first changes nothing on disk.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      reason = "not a regular file";
      return {};
    }
  }
  Fd fd(::open(path.c_str(), flags, 0666));
  if (fd.get() < 0) {
    // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader.
    reason = errno == ENXIO ? "a pipe nobody reads" : std::strerror(errno);
    return {};
  }
  struct stat st {};
  // Looked at again after opening, because the path may have come to name something else since the
  // first look. Without append, devices and terminals are accepted.
  if (::fstat(fd.get(), &st) != 0 || (append && !S_ISREG(st.st_mode))) {
    reason = "not a regular file";
    return {};
  }
  // Writes may wait again, as for any file.
  const int status = ::fcntl(fd.get(), F_GETFL);
  // Clears this one flag and keeps the others, O_APPEND among them. Left set, a full pipe would
  // make write fail with EAGAIN, which write_all takes for an error.
  if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
  const bool terminal = ::isatty(fd.get()) != 0;
  const int raw = fd.get();
  // Ownership passes to the ExportFile; without the release, fd would close the number on return.
  fd.release();
  return ExportFile(raw, terminal);
}

ExportTarget export_target(const std::string& path) {
  // Opened for reading and without O_CREAT, so merely asking neither creates nor empties the file.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return errno == ENOENT ? ExportTarget::missing : ExportTarget::other;
  return ::isatty(fd.get()) ? ExportTarget::terminal : ExportTarget::other;
}

std::string export_open_warning(std::string_view path, std::string_view reason, size_t width) {
  const std::string head = "WARNING: Error opening file";
  std::string tail = reason.empty() ? std::string() : " (" + std::string(reason) + ")";
  // The reason is the first thing given up when the message is too wide.
  if (head.size() + tail.size() > width) tail.clear();
  // The fixed head has 27 characters. With a width of 50 and no reason, 22 remain after the blank,
  // so a path of 30 characters shows as "..." and its last 19. The comparison comes first because
  // these sizes are unsigned and must not go below zero.
  const size_t room = width > head.size() + tail.size() + 1 ? width - head.size() - tail.size() - 1 : 0;
  // Fewer than four places cannot hold the dots and one character of the path.
  if (room < 4 || path.empty()) return (head + tail).substr(0, width);
  std::string shown(path.size() > room ? "..." + std::string(path.substr(path.size() - (room - 3))) : std::string(path));
  return head + " " + shown + tail;
}

// A leading '+' in the name means append. The file is opened before any text is gathered, so an
// empty list still creates the file or, without '+', empties it.
ExportResult export_lines(std::string_view name, const TextLine* line, bool show_notes, std::string* reason) {
  const bool append = !name.empty() && name.front() == '+';
  if (append) name.remove_prefix(1);
  std::string why;
  ExportFile file = open_export(std::string(name), append, why);
  if (!file.is_open()) {
    if (reason) *reason = why;
    return ExportResult::cannot_open;
  }
  std::string out;
  for (; line != nullptr; line = line->next) {
    if (line->text.empty()) continue;
    if (!show_notes && line->text.front() == '\x01') continue;
    out += line->text;
    if (out.back() != '\n') out += '\n';
  }
  return file.write_and_close(std::move(out));
}

// ---- the reader's export of a message ----

ExportName parse_export_name(std::string_view typed) {
  // The marks are read in a fixed order, '?' before '+'. "?+out.txt,q" gives ask, append, the path
  // "out.txt" and the options "q"; in "+?x" the '?' stays part of the path.
  ExportName name;
  if (!typed.empty() && typed.front() == '?') {
    name.ask = true;
    typed.remove_prefix(1);
  }
  if (!typed.empty() && typed.front() == '+') {
    name.append = true;
    typed.remove_prefix(1);
  }
  // The last comma counts, so "a,b,t" names the file "a,b". A comma with nothing after it gives
  // empty options, which export_mode treats differently from no options at all.
  const size_t comma = typed.rfind(',');
  if (comma != std::string_view::npos) {
    name.options = std::string(typed.substr(comma + 1));
    typed = typed.substr(0, comma);
  }
  name.path = std::string(typed);
  return name;
}

namespace {

// The letter must be given in lower case, as only the option characters are lowered.
bool has_option(const std::optional<std::string>& options, char letter) {
  if (!options) return false;
  for (char c : *options) {
    if (std::tolower(static_cast<unsigned char>(c)) == letter) return true;
  }
  return false;
}

// A copy of the lines from `first` on.
TextLine* copy_lines(const TextLine* first) {
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  for (; first != nullptr; first = first->next) {
    last = append_line(head, last, first->text);
    last->flags = first->flags;
  }
  return head;
}

bool exported(const TextLine& line, bool show_notes) {
  return !line.text.empty() && (show_notes || line.text.front() != '\x01');
}

void append_lines(std::string& out, const TextLine* line, bool raw, bool show_notes) {
  for (; line != nullptr; line = line->next) {
    if (!exported(*line, show_notes)) continue;
    out += line->text;
    // As stored, a wrapped paragraph is one line; a wrapped quote was
    // stored as lines of its own.
    const bool soft = out.back() != '\n';
    // For "one " wrapped before "two\n", a raw export writes "one two" on one line, and the other
    // modes write two lines.
    if (soft && (!raw || (line->flags & LINE_QUOTE))) out += '\n';
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
}

}  // namespace

int export_mode(const std::optional<std::string>& options, int remembered) {
  // Three cases are kept apart: no comma means raw, a comma with nothing after it means the
  // remembered mode, and otherwise the first letter decides, with unknown letters falling back to
  // the remembered mode.
  if (!options) return EXPORT_RAW;
  if (options->empty()) return remembered;
  switch (std::tolower(static_cast<unsigned char>(options->front()))) {
    case 't': return EXPORT_TEXT;
    case 'q': return EXPORT_QUOTE;
    case 'm': return EXPORT_RAW;
    default: return remembered;
  }
}

ExportFormat export_format(int mode, const std::optional<std::string>& options) {
  ExportFormat f;
  f.mode = mode;
  // Letters add to the mode wherever they stand: "mq" is a raw export with quoting, and "qt" a
  // quoting one with a header.
  f.header = mode == EXPORT_TEXT || has_option(options, 't');
  f.quote = mode == EXPORT_QUOTE || has_option(options, 'q');
  return f;
}

std::string export_header(const MessageRecord& msg, const MsgArea& area, std::string_view attributes) {
  std::string h = "\nDate:   " + std::string(itime(msg.date_written));
  h += "\nFrom:   " + msg.from_name.value_or("") + " of " + show_address(msg.from_addr);
  h += "\nTo:     " + msg.to_name.value_or("");
  if (area.is(AREA_NETMAIL)) h += " of " + show_address(msg.to_addr);
  h += "\nSubj:   " + msg.subject.value_or("");
  h += "\nAttr:   " + std::string(attributes);
  std::string conf = area.description;
  // Pads short descriptions to 30 characters; longer ones are kept whole.
  if (conf.size() < 30) conf.resize(30, ' ');
  h += "\nConf:   " + conf;
  h += "\n\n";
  return h;
}

std::string export_message(const MessageRecord& msg, const MsgArea& area, const ExportFormat& format,
                           std::string_view attributes, bool show_notes) {
  std::string out;
  if (format.header) out = export_header(msg, area, attributes);
  const bool raw = format.mode == EXPORT_RAW;
  if (!format.quote) {
    append_lines(out, msg.text, raw, show_notes);
    return out;
  }
  // makequote changes the lines it is given, so it works on a copy and the message being read
  // stays as it was.
  TextLine* quoted = copy_lines(msg.text);
  if (msg.from_name) {
    makequote(quoted, std::string_view(*msg.from_name));
  } else {
    makequote(quoted, std::nullopt);
  }
  append_lines(out, quoted, raw, show_notes);
  clearbuffer(quoted);
  return out;
}

// Explains in words why a path cannot be imported; an empty result means no obstacle was found. It
// only looks and opens nothing, so import_file still makes its own checks.
std::string import_problem(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes and one that leads nowhere counts as a
  // missing file.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "There is no file " + path;
    return "Cannot import " + path + ": " + std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return path + " is a folder, not a file";
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return path + " is a pipe; only a file can be imported";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return path + " is a device; only a file can be imported";
  if (!S_ISREG(st.st_mode)) return path + " is not a file";
  if (::access(path.c_str(), R_OK) != 0) return "Cannot import " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace tumek
