// The external editor.
#include "compose/extedit.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "config/colors.h"
#include "config/settings.h"
#include "core/childproc.h"
#include "msgtext/ask.h"
#include "msgtext/reflow.h"
#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/win.h"

namespace tumek {
namespace {

// Longest piece of a line read back at once; a longer line arrives in
// pieces, each a line of its own.
constexpr size_t kReadPiece = 999;
// With ExtFormat, a line read back that is longer than the screen width
// less this (its line feed counted) is taken for part of a paragraph.
constexpr int kKeptWidth = 30;
// A line beginning with one of these is never joined to the next.
constexpr std::string_view kNoFlowStart = " !@#$%^&*~-_+=:;,./";
constexpr std::string_view kKeepMarker = "<<";
// Exit statuses by which the command processor says it could not start the
// command at all.
constexpr int kNotExecutable = 126;
constexpr int kNotFound = 127;

// ---- the platform side ----

std::string command_processor() {
  if (string_vars.comspec && !string_vars.comspec->empty()) return *string_vars.comspec;
  return "/bin/sh";
}

// The path goes to the command processor as a positional parameter, never
// as part of the command text, so nothing in it is read as shell syntax;
// the editor setting is the user's own command line, arguments and all.
int run_editor_command(const std::string& editor, const std::string& path) {
  return run_and_wait({command_processor(), "-c", editor + " \"$1\"", "tumek", path});
}

WindowRec* editor_window = nullptr;
WindowRec* previous_window = nullptr;

void lend_screen() {
  maxx = term.cols;
  maxy = term.rows;
  previous_window = Wtop();
  editor_window = WndOpen(0, 0, maxx - 1, maxy - 1, WND_NOFRAME, cm[MainNorm], cm[MainNorm]);
  MouseOFF();
  TTCurSet(1);
  TTSuspend();
}

void take_screen_back() {
  TTResume();
  TTCurSet(0);
  MouseON();
  if (editor_window != nullptr) WClose(editor_window);
  WCurr(previous_window);
  editor_window = previous_window = nullptr;
}

void report_error(std::string_view text) {
  const std::string t(text);
  ChoiceBox(" Error ", t.c_str(), "  Ok  ");
}

// ---- the temporary file ----

// The temporary file, removed when this goes out of scope.
class TempFile {
 public:
  TempFile() {
    char dir[4096];
    std::string base = getcwd(dir, sizeof dir) ? std::string(dir) : std::string(".");
    if (base.empty() || base.back() != '/') base += '/';
    std::string name = base + "tumek.tmp.XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    // mkstemp makes a new file with O_EXCL: an existing file or link of the
    // name is never used, and two readers never share one.
    fd_ = mkstemp(buf.data());
    if (fd_ < 0) return;
    fchmod(fd_, S_IRUSR | S_IWUSR);
    path_.assign(buf.data());
  }
  ~TempFile() {
    close_fd();
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool close_fd() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// What the editor left under `path`: only a regular file, never through a
// link put in its place.
std::optional<std::string> read_back(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.emplace();
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) bytes.reset();
      if (n <= 0) break;
      bytes->append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

// ---- reading the text back ----

// The lines of the file as the editor left them: pieces of at most
// kReadPiece characters, each ending in a line feed. NUL bytes are dropped:
// stored text cannot hold them.
std::vector<std::string> file_pieces(std::string_view bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    if (c == '\0') continue;
    piece += c;
    if (c == '\n' || piece.size() == kReadPiece) {
      if (piece.back() != '\n') piece += '\n';
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece + '\n');
  return pieces;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Reworks the pieces of the file with ExtFormat: long lines flow into
// paragraphs, "<<" keeps breaks as typed.
class Reformatter {
 public:
  explicit Reformatter(int screen_width) : flow_width_(screen_width - kKeptWidth) {}

  std::string rework(std::string piece, bool first_in_file) {
    const bool marker = piece.size() == kKeepMarker.size() + 1 && piece.starts_with(kKeepMarker);
    if (in_block_) {
      if (marker) {
        in_block_ = false;
        return "\n";
      }
      return piece;
    }
    if (marker) {
      in_block_ = true;
      return first_in_file ? "" : "\n";
    }
    std::string_view body(piece.data(), piece.size() - 1);
    if (ends_with(body, kKeepMarker)) {
      piece.resize(body.size() - kKeepMarker.size());
      piece += '\r';
      return piece;
    }
    if (flows(piece)) piece.pop_back();
    return piece;
  }

 private:
  bool flows(const std::string& piece) const {
    if (static_cast<long>(piece.size()) <= flow_width_) return false;
    if (isquote(piece)) return false;
    return kNoFlowStart.find(piece.front()) == std::string_view::npos;
  }

  long flow_width_;
  bool in_block_ = false;
};

TextLine* append_line(TextLine*& head, TextLine* last, std::string text) {
  TextLine* line = InsertLine(last);
  line->text = std::move(text);
  if (!head) head = line;
  return line;
}

// "No" comes first: it is the answer Enter gives.
bool save_after_failure(int status) {
  const std::string question = "Editor failed (status " + std::to_string(status) + "). Save the message anyway?";
  return AskChoice("", question, {"No", "Yes"}, 0) == 1;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

ExtEditSeams extedit_seams{run_editor_command, lend_screen, take_screen_back, report_error};

std::string ext_file_text(const TextLine* first) {
  std::string out;
  for (const TextLine* l = first; l; l = l->next) out += l->text;
  return out;
}

TextLine* ext_read_text(std::string_view bytes, bool ext_format, int screen_width) {
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  Reformatter reformat(screen_width);
  bool first = true;
  for (std::string& piece : file_pieces(bytes)) {
    std::string text = ext_format ? reformat.rework(std::move(piece), first) : std::move(piece);
    last = append_line(head, last, std::move(text));
    first = false;
  }
  return head;
}

int externalEditor(MessageRecord& msg) {
  // Failures before the editor ran leave the text as it was but give the
  // result of an aborted edit: what the user never saw is not saved.
  constexpr int kAborted = -1;
  const std::string editor = string_vars.editor.value_or("");
  if (editor.find_first_not_of(" \t") == std::string::npos) {
    extedit_seams.report("No editor is set");
    return kAborted;
  }
  TempFile tmp;
  if (!tmp.ok() || !tmp.write_all(ext_file_text(msg.text)) || !tmp.close_fd()) {
    extedit_seams.report("Could not write the temporary file for the editor");
    return kAborted;
  }

  extedit_seams.screen_lend();
  const int status = extedit_seams.run_editor(editor, tmp.path());
  extedit_seams.screen_take_back();
  if (status < 0 || status == kNotExecutable || status == kNotFound) {
    extedit_seams.report("Could not run the editor");
    return kAborted;
  }

  // A status other than 0 is the editor giving up (an abort command, a
  // crash it caught): nothing is stored unless the user says so.
  if (status != 0 && !save_after_failure(status)) return kAborted;

  msg.text = clearbuffer(msg.text);
  if (std::optional<std::string> bytes = read_back(tmp.path())) {
    msg.text = ext_read_text(*bytes, switch_vars.ExtFormat != 0, maxx);
  } else if (!file_exists(tmp.path())) {
    extedit_seams.report("The editor removed its file; nothing was saved");
  }
  return msg.text ? 1 : -1;
}

}  // namespace tumek
