// Moving text between a message's lines and plain files: the import of a
// text file into the lines being edited and the export of lines to a file.
// The prompts for the names belong to the callers; these work on files.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// The longest piece of a file line that becomes one text line; a longer
// line continues in the next piece.
constexpr size_t kImportPiece = 2047;

// The part of `path` after its last slash or backslash, in capitals, at
// most 64 characters.
std::string getfilename(std::string_view path);

// Text lines made from the bytes of a text file: each line keeps its line
// feed (a carriage return before it is dropped, NUL bytes are dropped), and
// a line longer than kImportPiece is cut into pieces. Lines of `margin`
// characters or more are reflowed at once. With `frame_name` present the
// lines are framed by "   ----- NAME begins -----" and "... ends ..." lines.
// Returns the first line of a new list (null for no lines).
TextLine* text_to_lines(std::string_view bytes, int margin, const std::string* frame_name);

// Reads the file `path` into the text after `line` (into `line` itself when
// it has no text yet). Returns the last line inserted, or null when the
// file could not be read or is not a regular file (nothing is changed then).
TextLine* import_file(const std::string& path, TextLine* line, int margin, bool frame);

enum class ExportResult { ok, cannot_open, write_failed };

// Writes `line` and all lines after it to a file: every line with text that
// is not a control line (control lines too with `show_notes`), each ended by
// a line feed. `name` is the typed name: a leading '+' appends to the file
// named after it, otherwise the file is created or replaced. A terminal
// gets a form feed after the text.
ExportResult export_lines(std::string_view name, const TextLine* line, bool show_notes);

}  // namespace tumek
