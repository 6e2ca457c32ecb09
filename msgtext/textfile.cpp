// Import of text files into message lines and export of lines to files.
#include "msgtext/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "msgtext/reflow.h"

namespace tumek {
namespace {

// Appends a line with `text` after `last` (or starts a list); returns it.
TextLine* append_line(TextLine*& head, TextLine* last, std::string text) {
  TextLine* line = InsertLine(last);
  line->text = std::move(text);
  if (head == nullptr) head = line;
  return line;
}

TextLine* last_of(TextLine* line) {
  while (line->next) line = line->next;
  return line;
}

std::string frame_line(const std::string& name, std::string_view what) {
  return "   ----- " + name + " " + std::string(what) + " -----\n";
}

// The next piece of a file line starting at `pos`: up to and with its line
// feed, at most kImportPiece bytes of text; CR before LF and NULs dropped.
std::string next_piece(std::string_view bytes, size_t& pos) {
  std::string piece;
  while (pos < bytes.size() && piece.size() < kImportPiece) {
    const char c = bytes[pos++];
    if (c == '\0') continue;
    if (c == '\r' && pos < bytes.size() && bytes[pos] == '\n') continue;
    piece += c;
    if (c == '\n') break;
  }
  return piece;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false when the close reported an error (lost data).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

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
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

std::string getfilename(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  if (name.size() > 64) name.resize(64);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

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
      last = last_of(last);
    }
  }
  if (frame_name) last = append_line(head, last, frame_line(*frame_name, "ends"));
  return head;
}

TextLine* import_file(const std::string& path, TextLine* line, int margin, bool frame) {
  // Only a regular file: a FIFO or a device could hang the editor or never
  // end. O_NONBLOCK keeps the open itself from waiting on a FIFO.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::string bytes;
  if (!read_all(fd.get(), bytes)) return nullptr;
  const std::string name = getfilename(path);
  TextLine* head = text_to_lines(bytes, margin, frame ? &name : nullptr);
  if (head == nullptr) return line->text.empty() ? nullptr : line;
  TextLine* tail = last_of(head);
  if (line->text.empty()) {
    line->text = std::move(head->text);
    line->flags = head->flags;
    TextLine* rest = head->next;
    delete head;
    if (rest == nullptr) return line;
    rest->prev = nullptr;
    head = rest;
  }
  tail->next = line->next;
  if (line->next) line->next->prev = tail;
  line->next = head;
  head->prev = line;
  return tail;
}

ExportResult export_lines(std::string_view name, const TextLine* line, bool show_notes) {
  const bool append = !name.empty() && name.front() == '+';
  if (append) name.remove_prefix(1);
  const std::string path(name);
  const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  Fd fd(::open(path.c_str(), mode, 0666));
  if (fd.get() < 0) return ExportResult::cannot_open;
  std::string out;
  for (; line != nullptr; line = line->next) {
    if (line->text.empty()) continue;
    if (!show_notes && line->text.front() == '\x01') continue;
    out += line->text;
    if (out.back() != '\n') out += '\n';
  }
  if (::isatty(fd.get())) out += '\f';
  const bool written = write_all(fd.get(), out);
  if (!fd.close() || !written) return ExportResult::write_failed;
  return ExportResult::ok;
}

}  // namespace tumek
