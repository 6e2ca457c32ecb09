// The built-in editor's state and the primitives its commands are made of:
// the line buffer, cursor movement, drawing of the text area, and the basic
// editing operations. One editor run at a time; the state is module-level.
#pragma once

#include <array>
#include <cstdarg>
#include <deque>
#include <string>
#include <string_view>

#include "editor/editor.h"
#include "msgbase/msgrec.h"

namespace tumek {

struct WindowRec;

// Lines that outlive one editor run (the undelete queue, the clipboard);
// freed at program end.
struct HeldLines {
  std::deque<TextLine*> udel;  // newest first, at most kUndeleteDepth
  TextLine* clip = nullptr;    // first line of the clipboard list
  HeldLines() = default;
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  ~HeldLines() { clear(); }
  void clear();
};

constexpr size_t kUndeleteDepth = 31;

struct EditorState {
  TextLine* current = nullptr;  // line under the cursor
  TextLine* msgtop = nullptr;   // first line of the text
  int x = 1;                    // cursor column, 1-based
  int y = 1;                    // cursor row inside the text area, 1-based
  int currline = 1;             // number of the cursor's line
  int ed_miny = 1, ed_maxy = 17;
  int edminy = 5;  // text row r is drawn on screen row r + edminy
  int done = 0;    // 0 editing, 1 save, -1 abort
  int insert = 1;  // kept from one run to the next
  int blocking = 0;
  MessageRecord* messg = nullptr;
  WindowRec* window = nullptr;  // the window the editor draws in
  // The current line's text while it is edited. A string rather than a
  // fixed array: a line of any length fits, so no input can overrun it.
  std::string line_buf;
  HeldLines held;
};

extern EditorState ed;

// ---- line buffer ----
void SetLineBuf();      // buffer <- current line
void UnmarkLineBuf();   // current line <- buffer
int buf_width();        // buffer length in columns
// The character at column `col` of the buffer, 0 past its end.
char buf_char(int col);
bool is_blank(char c);  // space or tab
// Blanks of word movement and deletion (line feed included).
bool is_word_blank(char c);

// ---- drawing ----
void EdPutLine(TextLine* line, int row);
// Draws a line in the colour its flags select now (EdPutLine first sets
// the quote flag from the text).
void EdShowLine(const TextLine& line, int row);
void RedrawPage(TextLine* line, int row);
// Redraws the text area around the cursor: from the line on the top text
// row (or from the first line when fewer lines precede the cursor).
void RedrawText();
void ScrollUp(int row1, int row2);
void ScrollDown(int row1, int row2);
void GotoXY(int x, int row);
void UpdateXY();
void UpdateMem();
void ShowInsert();

// ---- cursor primitives ----
void go_up();
void go_down();
void go_bol();
void go_eol();
// Moves the cursor onto the first column of the character it stands in:
// the cursor never stands on the second column of a wide character.
void snap_cursor();
// The cursor's line loaded into the buffer, the cursor snapped onto it
// (to its end when it stood beyond it).
void CheckXvalid();
// Columns from the start of the word the cursor is in to the cursor, plus 1.
int WordStart();
// Move the cursor to the next or the previous line (which must exist)
// without loading it into the buffer: the line buffer is copied back first.
void step_down();
void step_up();

// ---- editing operations ----
// Types one character (UTF-8) at the cursor.
void insert_char(std::string_view ch);
void delete_character();
void backspace();
void newline();

// Fatal internal error: saves the text being written to a recovery file,
// puts the terminal back, says where the text is, ends the program.
[[noreturn]] void ed_error(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Writes the text of the current editor run (line buffer included) to a new
// file in `dir` that never replaces an existing one; its path, or empty when
// no file could be made.
std::string save_recovery_file(const std::string& dir);

// ---- commands and key tables ----
using EditHandler = void (*)();
struct EditCommand {
  std::string_view name;
  EditHandler handler;
};
extern const std::array<EditCommand, 39> editcmds;
extern std::array<EditHandler, 256> editckeys;
extern std::array<EditHandler, 256> editakeys;
// Puts the default bindings into both tables (clearing all other slots).
void init_editor_keys();
// Runs the handler bound to `key`, or types an unbound ordinary key.
void dispatch_key(int key);

}  // namespace tumek
