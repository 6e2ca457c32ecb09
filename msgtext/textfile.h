// Moving text between a message's lines and plain files: the import of a
// text file into the lines being edited and the export of lines to a file.
// The prompts for the names belong to the callers; these work on files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/area.h"

#include "msgbase/msgrec.h"

namespace tumek {

// The longest piece of a file line that becomes one text line; a longer
// line continues in the next piece.
constexpr size_t kImportPiece = 2047;

// The part of `path` after its last slash or backslash, in capitals, at
// most 64 characters.
std::string getfilename(std::string_view path);

// The bytes of a file as text the program holds (UTF-8): a file that is
// valid UTF-8 as it is, any other in `charset` (the set of the message it
// goes into; CP437 when that is UTF-8, which the file is not). Line ends
// become line feeds (CR LF and a lone CR alike); other control characters,
// the escape sequences of a binary file among them, are dropped, tabs kept.
std::string import_text(std::string_view bytes, std::string_view charset);

// Text lines made from the bytes of a text file: each line keeps its line
// feed (a carriage return before it is dropped, NUL bytes are dropped), and
// a line longer than kImportPiece is cut into pieces. Lines of `margin`
// characters or more are reflowed at once. With `frame_name` present the
// lines are framed by "   ----- NAME begins -----" and "... ends ..." lines.
// Returns the first line of a new list (null for no lines).
TextLine* text_to_lines(std::string_view bytes, int margin, const std::string* frame_name);

// Reads the file `path` into the text after `line` (into `line` itself when
// it has no text yet), as import_text makes it for a message in `charset`.
// Returns the last line inserted, or null when the file could not be read
// or is not a regular file (nothing is changed then).
TextLine* import_file(const std::string& path, TextLine* line, int margin, bool frame, std::string_view charset);

enum class ExportResult { ok, cannot_open, write_failed };

// Writes `line` and all lines after it to a file: every line with text that
// is not a control line (control lines too with `show_notes`), each ended by
// a line feed. `name` is the typed name: a leading '+' appends to the file
// named after it, otherwise the file is created or replaced (see
// open_export). A terminal gets a form feed after the text. Why the file
// could not be opened goes to `reason` when given.
ExportResult export_lines(std::string_view name, const TextLine* line, bool show_notes,
                          std::string* reason = nullptr);

// An export file, open for writing.
class ExportFile {
 public:
  ExportFile() = default;
  ExportFile(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}
  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&& other) noexcept;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();
  bool is_open() const { return fd_ >= 0; }
  bool terminal() const { return terminal_; }
  // Writes the text and closes the file. On a terminal, control bytes
  // other than line feeds and tabs are shown as '.' and a form feed ends
  // the text.
  ExportResult write_and_close(std::string text);

 private:
  int fd_ = -1;
  bool terminal_ = false;
};

// Opens the file an export names, as given (no name is made up or
// changed). Appending is done to a regular file only (one that is missing
// is created); otherwise the file is created or replaced, and a terminal
// or a pipe with a reader is written to. On failure the file is not open
// and `reason` says why ("Permission denied", "not a regular file").
ExportFile open_export(const std::string& path, bool append, std::string& reason);

// What a name for an export stands for before it is opened.
enum class ExportTarget { missing, terminal, other };
ExportTarget export_target(const std::string& path);

// The box text for an export file that could not be opened, at most
// `width` characters: "WARNING: Error opening file", the name and why.
std::string export_open_warning(std::string_view path, std::string_view reason, size_t width);

// The reader's export of a message: the typed name "[?][+]file[,options]".
struct ExportName {
  bool ask = false;     // '?': the mode and, for an existing file, append or replace are asked
  bool append = false;  // '+'
  std::string path;
  std::optional<std::string> options;  // the text after the last comma
};
ExportName parse_export_name(std::string_view typed);

enum ExportMode : int { EXPORT_TEXT = 0, EXPORT_QUOTE = 1, EXPORT_RAW = 2 };

struct ExportFormat {
  int mode = EXPORT_RAW;
  bool header = false;  // the Date/From/To/Subj/Attr/Conf block first
  bool quote = false;   // the text quoted as in a reply
};
// The mode the options name by their first letter (t, q, m; another letter
// gives `remembered`); raw without options.
int export_mode(const std::optional<std::string>& options, int remembered);
// The header and quoting a mode takes, with the t and q the options hold.
ExportFormat export_format(int mode, const std::optional<std::string>& options);

// The export header of a message in `area`; `attributes` are the
// abbreviations shown for its attributes.
std::string export_header(const MessageRecord& msg, const MsgArea& area, std::string_view attributes);
// The export text of a message: the header when asked for, then its lines
// (quoted in a copy when asked for, naming the sender), each ended by a line
// feed, or in the raw mode as stored, a paragraph on one line.
std::string export_message(const MessageRecord& msg, const MsgArea& area, const ExportFormat& format,
                           std::string_view attributes, bool show_notes);

// Why `path` cannot be imported (a missing file, a folder, a pipe, a
// device, a file that cannot be read), in words for the user; empty when it
// is a regular file that can be read. A pipe or a device is never opened.
std::string import_problem(const std::string& path);

}  // namespace tumek
