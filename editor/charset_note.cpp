/*
 * Tests whether a typed character fits a message's character set and, if not, writes a note over
 * the divider row and beeps. The screen cells under the note are read into one shared record
 * before the note is written; clearing the note writes them back and empties the record, so an
 * empty record means there is nothing to restore.
 */
#include "editor/charset_note.h"

#include <algorithm>
#include <vector>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/utf8.h"
#include "screen/ansi.h"
#include "screen/win.h"

namespace tumek {
namespace {

// Where the note stands in the window below the header.
constexpr int kNoteCol = 1, kNoteRow = 5;

// The cells the note covers, in screen coordinates, while it is shown.
struct Covered {
  int row = 0, col = 0;
  std::vector<Cell> cells;
};
Covered covered;

}  // namespace

std::string StorageCharset(const MessageRecord* msg) {
  if (msg && !msg->charset.empty()) return msg->charset;
  if (switch_vars.current_area >= 0 && size_t(switch_vars.current_area) < arealist.size())
    return AreaCharset(CurArea());
  return std::string(kDefaultCharset);
}

bool StorableOrNote(std::string_view ch, std::string_view charset) {
  if (IsAscii(ch)) return true;
  if (EncodeText(ch, charset).ok) return true;
  ShowDividerNote(" Cannot store \"" + std::string(ch) + "\" in " + std::string(charset) + " ");
  return false;
}

void ShowDividerNote(std::string_view note) {
  // An earlier note has to go first, or its own cells would be saved as the background.
  ClearCharsetNote();
  int ox = 0, oy = 0;
  WndGetRel(0, 0, &ox, &oy);
  // WndGetRel gives screen cell 0,0 in window terms: an oy of -2 puts the note on screen row 7.
  covered.row = kNoteRow - oy;
  covered.col = kNoteCol - ox;
  const int width = std::clamp(TextWidth(note), 0, std::max(0, term.cols - covered.col));
  covered.cells.resize(size_t(width));
  if (covered.row >= 0 && covered.row < term.rows && width > 0)
    TTReadStr(covered.cells.data(), width, covered.row, covered.col);
  else
    covered.cells.clear();
  WWriteStr(kNoteCol, kNoteRow, cm[MainBlock], note);
  TTBeep();
}

void ClearCharsetNote() {
  if (covered.cells.empty()) return;
  TTWriteStr(covered.cells.data(), int(covered.cells.size()), covered.row, covered.col);
  covered.cells.clear();
}

}  // namespace tumek
