// The built-in full-screen editor: edits the text lines of one message in
// place, one command per key, with word wrap while typing, marked blocks, a
// clipboard and an undelete queue that outlive a single run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// Edits the text of `msg`. Returns 1 when the user saved, -1 when the user
// aborted or the first line could not be made. On return msg.text is the
// (possibly new) first line. With `chop` non-zero and the ChopQuote switch
// on, quoted text after the user's last own line is cut.
int editmsg(MessageRecord& msg, int chop);

// The Right setting as the margin text is wrapped at, never past the
// screen's width.
int right_margin();

// True while editmsg runs.
bool editor_running();
// The text of the editor run (line being typed included) kept in a new
// recovery file (msgtext/recovery.h): its path, empty when none could be
// made or no run is on. For a way out that ends the program.
std::string keep_editor_text();

// Work the editor calls but does not own. Each slot stays empty (its key
// does nothing) until the owner registers a function at start-up.
struct EditorSeams {
  // The header form on `msg` (a copy of the message being edited, without
  // text); gives the key that ended it (27 for Escape).
  int (*EditHeader)(MessageRecord& msg) = nullptr;
  // uudecode of the text being edited, from its first line (Ctrl-D).
  void (*uudecode)(const TextLine* text) = nullptr;
  // Draws the message header above the text (after the header form or a
  // change of switches).
  void (*ShowMsgHeader)(const MessageRecord& msg) = nullptr;
  // Draws everything around the text area anew for `msg`: the rows above
  // it and the status line (after a resize).
  void (*DrawScreen)(const MessageRecord& msg) = nullptr;
};

extern EditorSeams editor_seams;

// Binds an editor key (ordinary code, or scan code << 8) to the first command
// whose name is a prefix of `command`; an unknown name changes nothing.
// Returns 1 when a slot was set.
int e_assignkey(int key, std::string_view command);
// The name of the command bound to `key`; none when the key is unbound or
// bound to a handler without a name.
std::optional<std::string_view> e_getbind(int key);
// The name of the index-th command; none past the end of the table.
std::optional<std::string_view> e_getlabels(int index);
// Lets EditKey lines of the configuration bind editor keys (those read so
// far are bound now).
void editor_register_keys();

}  // namespace tumek
