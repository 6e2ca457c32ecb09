// The editor's line buffer, cursor primitives, drawing of the text area and
// the basic editing operations (typing, deleting, backspace, new line).
#include <algorithm>
#include <vector>

#include "config/colors.h"
#include "config/settings.h"
#include "editor/charpos.h"
#include "editor/edstate.h"
#include "editor/editor.h"
#include "msgtext/reflow.h"
#include "screen/ansi.h"
#include "screen/win.h"

namespace tumek {

EditorState ed;

void HeldLines::clear() {
  for (TextLine* line : udel) delete line;
  udel.clear();
  clip = clearbuffer(clip);
}

// ---- line buffer ----

void SetLineBuf() { ed.line_buf = ed.current ? ed.current->text : std::string(); }

void UnmarkLineBuf() {
  if (ed.current) ed.current->text = ed.line_buf;
}

int buf_width() { return edchar::width(ed.line_buf); }

char buf_char(int col) {
  const size_t off = edchar::offset(ed.line_buf, col);
  return off < ed.line_buf.size() ? ed.line_buf[off] : '\0';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_word_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The configured margin as far as the screen is wide now: it follows the
// window back out when the window widens again.
int right_margin() {
  const int margin = switch_vars.right_margin > 0 ? switch_vars.right_margin : 80;
  return maxx > 0 ? std::min(margin, maxx) : margin;
}

// ---- drawing ----

namespace {

const TextLine kBlank{" ", 0, nullptr, nullptr};

// The text of a line as the screen shows it: up to its line feed, or with
// "&" for the line feed when ShowCR is on ("*" after it with ShowEOL too).
std::string shown_text(const std::string& text) {
  std::string out = text;
  const size_t lf = out.find('\n');
  if (lf != std::string::npos) {
    if (switch_vars.ShowCR) {
      out[lf] = '&';
    } else {
      out.resize(lf);
    }
  }
  if (switch_vars.ShowCR && switch_vars.ShowEOL) out += '*';
  return out;
}

ColorSlot shown_color(uint32_t flags) {
  if (flags & LINE_BLOCK) return MainBlock;
  if (flags & LINE_QUOTE) return MainQuote;
  if (flags & LINE_KLUDGE) return MainKludge;
  if (flags & LINE_TEMPLATE) return MainTempl;
  return MainNorm;
}

// Writes a field of `width` cells at window position (wx, wy), sending only
// the span of cells that differ from what the screen copy holds: typing
// redraws lines often, and most of their cells stay as they were.
void put_field(int wx, int wy, int width, int attr, std::string_view text) {
  if (width <= 0) return;
  std::vector<Cell> want;
  TextCells(TextField(text, width), uint8_t(attr), want);
  int ox = 0, oy = 0;
  WndGetRel(0, 0, &ox, &oy);
  std::vector<Cell> now(static_cast<size_t>(width));
  TTReadStr(now.data(), width, wy - oy, wx - ox);
  int first = -1, last = -1;
  for (int i = 0; i < width; ++i) {
    if (now[size_t(i)] != want[size_t(i)]) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return;
  // A wide character is sent whole.
  if (want[size_t(first)].tail()) --first;
  if (want[size_t(last)].wide()) ++last;
  TTWriteStr(want.data() + first, last - first + 1, wy - oy, wx - ox + first);
}

}  // namespace

void EdShowLine(const TextLine& line, int row) {
  put_field(0, row + ed.edminy, maxx, cm[shown_color(line.flags)], shown_text(line.text));
}

void EdPutLine(TextLine* line, int row) {
  if (isquote(line->text)) {
    line->flags |= LINE_QUOTE;
  } else {
    line->flags &= ~uint32_t(LINE_QUOTE);
  }
  if (row > ed.ed_maxy) ed_error("EdPutLine", "illegal coordinates - y = %d!", row);
  EdShowLine(*line, row);
}

void RedrawPage(TextLine* line, int row) {
  if (line == nullptr || row > ed.ed_maxy) return;
  for (; row <= ed.ed_maxy && line != nullptr; ++row, line = line->next) EdPutLine(line, row);
  for (; row <= ed.ed_maxy; ++row) EdShowLine(kBlank, row);
}

namespace {

// The first line after the paragraph that `from` is in, and its row, where
// the cursor's line is on the cursor's row; null when it is past the text
// or below the text area. Reflow never touches it.
struct Anchor {
  const TextLine* line = nullptr;
  int row = 0;
};

Anchor after_paragraph(const TextLine* from) {
  int row = ed.y;
  const TextLine* line = ed.current;
  for (; line != nullptr && line != from && row <= ed.ed_maxy; line = line->next) ++row;
  for (; line != nullptr && (line->text.empty() || line->text.back() != '\n') && row <= ed.ed_maxy; line = line->next)
    ++row;
  if (line == nullptr || line->next == nullptr || row + 1 > ed.ed_maxy) return {};
  return {line->next, row + 1};
}

// Redraws the rows from `row` down, `line` on the first, after an edit that
// may have put a line in or taken one out: when the anchor moved one row,
// the terminal shifts the rows from there down first (insert or delete
// line), and the redraw then sends only the rows whose text changed.
void RedrawShifted(TextLine* line, int row, const Anchor& anchor) {
  if (anchor.line != nullptr) {
    int now = row;
    const TextLine* l = line;
    for (; l != nullptr && l != anchor.line && now <= ed.ed_maxy; l = l->next) ++now;
    if (l == anchor.line && now == anchor.row + 1 && anchor.row < ed.ed_maxy) {
      ScrollDown(anchor.row, ed.ed_maxy);
    } else if (l == anchor.line && now == anchor.row - 1 && now >= row) {
      ScrollUp(now, ed.ed_maxy);
    }
  }
  RedrawPage(line, row);
}

}  // namespace

void RedrawText() {
  TextLine* line = ed.current;
  int row = ed.y;
  while (row > ed.ed_miny && line->prev != nullptr) {
    line = line->prev;
    --row;
  }
  if (row > ed.ed_miny) ed.y -= row - ed.ed_miny;
  RedrawPage(line, ed.ed_miny);
}

void ScrollUp(int row1, int row2) {
  if (row1 > ed.ed_maxy || row2 > ed.ed_maxy)
    ed_error("ScrollUp", "illegal coordinates - y1 = %d!, y2 = %d", row1, row2);
  WScroll(0, row1 + ed.edminy, maxx - 1, row2 + ed.edminy, 1);
}

void ScrollDown(int row1, int row2) {
  if (row1 > ed.ed_maxy || row2 > ed.ed_maxy)
    ed_error("ScrollDown", "illegal coordinates - y1 = %d!, y2 = %d", row1, row2);
  WScroll(0, row1 + ed.edminy, maxx - 1, row2 + ed.edminy, 0);
}

void GotoXY(int x, int row) {
  if (x < 1 || x > maxx || row < ed.ed_miny || row > ed.ed_maxy) return;
  Wgotoxy(x - 1, row + ed.edminy);
}

void UpdateXY() {
  if (!switch_vars.StatBar) return;
  char text[40];
  std::snprintf(text, sizeof text, "%c X: %03d  Y: %03d ", '|', ed.x, ed.currline);
  put_field(maxx - 17, maxy - 1, 17, cm[MainInfo], text);
}

void UpdateMem() {}

void ShowInsert() { WWriteStr(maxx - 5, 5, cm[MainDivide], ed.insert ? "ins" : "---"); }

// ---- cursor primitives ----

void step_down() {
  UnmarkLineBuf();
  ed.current = ed.current->next;
  ++ed.currline;
  if (ed.y >= ed.ed_maxy) {
    ScrollUp(ed.ed_miny, ed.ed_maxy);
    EdPutLine(ed.current, ed.y);
  } else {
    ++ed.y;
  }
}

void step_up() {
  UnmarkLineBuf();
  ed.current = ed.current->prev;
  --ed.currline;
  if (ed.y <= ed.ed_miny) {
    ScrollDown(ed.ed_miny, ed.ed_maxy);
    EdPutLine(ed.current, ed.y);
  } else {
    --ed.y;
  }
}

void go_up() {
  if (ed.current->prev != nullptr) {
    step_up();
  } else {
    UnmarkLineBuf();
  }
  CheckXvalid();
}

void go_down() {
  if (ed.current->next != nullptr) {
    step_down();
  } else {
    UnmarkLineBuf();
  }
  CheckXvalid();
}

void go_bol() { ed.x = 1; }

void go_eol() {
  const int w = buf_width();
  ed.x = (w > 0 && ed.line_buf.back() == '\n') ? w : w + 1;
  ed.x = std::clamp(ed.x, 1, std::max(1, right_margin()));
  snap_cursor();
}

void snap_cursor() { ed.x = edchar::snap(ed.line_buf, ed.x); }

void CheckXvalid() {
  SetLineBuf();
  if (ed.line_buf.empty() || ed.x > buf_width()) {
    go_eol();
  } else {
    snap_cursor();
  }
}

int WordStart() {
  const size_t at = std::min(edchar::offset(ed.line_buf, ed.x), ed.line_buf.size());
  size_t start = at;
  while (start > 0) {
    const size_t before = edchar::prev(ed.line_buf, start);
    if (is_blank(ed.line_buf[before])) break;
    start = before;
  }
  // The start of the buffer counts as a blank before it.
  return edchar::column(ed.line_buf, at) - edchar::column(ed.line_buf, start) + 1;
}

// ---- editing operations ----

namespace {

// The end of the buffer as a column: where typing past the text lands.
void clamp_to_text() { ed.x = std::clamp(ed.x, 1, buf_width() + 1); }

void store_char(std::string_view ch) {
  clamp_to_text();
  const size_t off = edchar::offset(ed.line_buf, ed.x);
  if (ed.insert || off >= ed.line_buf.size() || ed.line_buf[off] == '\n') {
    ed.line_buf.insert(off, ch);
  } else {
    ed.line_buf.replace(off, edchar::next(ed.line_buf, off) - off, ch);
  }
}

void erase_char_at_cursor() {
  const size_t off = edchar::offset(ed.line_buf, ed.x);
  if (off >= ed.line_buf.size()) return;
  ed.line_buf.erase(off, edchar::next(ed.line_buf, off) - off);
}

void remove_current_line_keeping_row() {
  TextLine* gone = ed.current;
  ed.current = gone->next;
  if (gone->prev) gone->prev->next = gone->next;
  gone->next->prev = gone->prev;
  if (ed.msgtop == gone) ed.msgtop = ed.current;
  delete gone;
}

}  // namespace

void insert_char(std::string_view ch) {
  store_char(ch);
  UnmarkLineBuf();
  ed.current->flags &= ~uint32_t(LINE_TEMPLATE);
  // Where the cursor stands within its word, so it can follow the word
  // when reflow moves it to the next line.
  const char typed = buf_char(ed.x);
  const int word_offset = (ed.line_buf.empty() || is_blank(typed)) ? 0 : WordStart();
  const int old_len = buf_width();
  if (!wrap(ed.current, right_margin())) {
    EdPutLine(ed.current, ed.y);
  } else {
    SetLineBuf();
    RedrawPage(ed.current, ed.y);
    if (ed.x > buf_width() && ed.current->next != nullptr) {
      const std::string& next = ed.current->next->text;
      int col;
      if (word_offset != 0) {
        col = word_offset;
        if (isquote(next)) col += edchar::column(next, FindQuoteEnd(next)) - 1;
        // Not past the moved text: onto the next line's line feed, or just
        // after its last character when it has none.
        const int end = edchar::width(next) - (!next.empty() && next.back() == '\n' ? 1 : 0);
        if (col > end) col = end;
      } else {
        col = old_len - buf_width() - 1;
      }
      step_down();
      ed.x = std::max(col, 0);
    }
  }
  ed.x += std::max(1, TextWidth(ch));
  SetLineBuf();
  snap_cursor();
}

void delete_character() {
  ed.current->flags &= ~uint32_t(LINE_TEMPLATE);
  if (ed.line_buf.empty() || ed.line_buf.front() == '\n') {
    if (ed.current->next == nullptr) return;
    const Anchor below = ed.y < ed.ed_maxy ? Anchor{ed.current->next, ed.y + 1} : Anchor{};
    remove_current_line_keeping_row();
    SetLineBuf();
    RedrawShifted(ed.current, ed.y, below);
    CheckXvalid();
    return;
  }
  // Taking the line feed away joins the next paragraph to this one.
  const bool joins = buf_char(ed.x) == '\n' && ed.current->next != nullptr;
  const Anchor anchor = after_paragraph(joins ? ed.current->next : ed.current);
  erase_char_at_cursor();
  UnmarkLineBuf();
  if (wrap(ed.current, right_margin())) {
    SetLineBuf();
    RedrawShifted(ed.current, ed.y, anchor);
  } else {
    EdPutLine(ed.current, ed.y);
  }
}

void backspace() {
  if (ed.x <= 1) {
    if (ed.current->prev == nullptr) return;
    go_up();
    const int w = buf_width();
    ed.x = (w > 0 && ed.line_buf.back() == '\n') ? w : w + 1;
  } else {
    ed.x = edchar::left(ed.line_buf, ed.x);
  }
  delete_character();
  EdPutLine(ed.current, ed.y);
}

void newline() {
  clamp_to_text();
  const Anchor anchor = after_paragraph(ed.current);
  TextLine* fresh = InsertLine(ed.current);
  if (isquote(ed.line_buf) && ed.line_buf.find('\n') == std::string::npos) ed.line_buf += '\n';
  const size_t off = std::min(edchar::offset(ed.line_buf, ed.x), ed.line_buf.size());
  fresh->text = ed.line_buf.substr(off);
  ed.line_buf.resize(off);
  ed.line_buf += '\n';
  fresh->flags |= ed.current->flags & LINE_BLOCK;
  if (ed.current->flags & LINE_TEMPLATE) {
    if (ed.x == 1) fresh->flags |= LINE_TEMPLATE;
    ed.current->flags &= ~uint32_t(LINE_TEMPLATE);
  }
  step_down();
  ed.x = 1;
  wrap(ed.current, right_margin());
  SetLineBuf();
  if (ed.y > ed.ed_miny) {
    RedrawShifted(ed.current->prev, ed.y - 1, anchor);
  } else {
    RedrawPage(ed.current, ed.y);
  }
}

}  // namespace tumek
