// The external editor: the message text goes to a private temporary file,
// the user's `Editor` command runs on it through the command processor, and
// the file is read back as the new text (with ExtFormat, long lines flow
// into paragraphs and "<<" keeps breaks as typed).
//
// Temporary file: one paragraph of the message per line. It is created anew
// (never an existing file or link) in the current directory with a name of
// its own per run, readable by the user only, and removed afterwards.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// Platform side of the external editor, replaceable in tests.
struct ExtEditSeams {
  // Runs the user's `editor` command on the file `path` through the command
  // processor and waits for it; the path reaches the command as one word
  // whatever it holds. Gives the exit status or -1.
  int (*run_editor)(const std::string& editor, const std::string& path);
  // Lends the screen to the editor and takes it back afterwards.
  void (*screen_lend)();
  void (*screen_take_back)();
  // Tells the user why the editor was not run.
  void (*report)(std::string_view text);
};

extern ExtEditSeams extedit_seams;

// Runs string_vars.editor on the text of `msg` and replaces the text with
// what the editor left. 1 when the message has text afterwards, -1 when it
// has none or the file could not be read back. When no editor is set, the
// temporary file cannot be written or the command processor cannot start
// the editor, the user is told, the text stays and the result is -1 (as
// after an aborted edit), so that nothing unedited is saved.
int externalEditor(MessageRecord& msg);

// The bytes written for the editor: every line's text as stored, so each
// paragraph becomes one line of the file.
std::string ext_file_text(const TextLine* first);

// Text lines from the bytes the editor left, reworked when `ext_format`
// (lines longer than `screen_width` - 30 flow on; "<<" keeps breaks).
// Gives the first line (null for an empty file); the caller owns the list.
TextLine* ext_read_text(std::string_view bytes, bool ext_format, int screen_width);

}  // namespace tumek
