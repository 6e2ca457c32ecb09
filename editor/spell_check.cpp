// The spelling command of the built-in editor.
#include "editor/spell_check.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/utf8.h"
#include "editor/charpos.h"
#include "editor/charset_note.h"
#include "editor/edstate.h"
#include "msgtext/reflow.h"
#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/menu.h"
#include "screen/win.h"
#include "spell/dictionaries.h"
#include "spell/words.h"

namespace tumek {

namespace {

constexpr size_t kMaxSuggestions = 8;
constexpr int kListMode = 3;  // typed characters do nothing in the list

const MsgArea* current_area() {
  if (switch_vars.current_area < 0 || size_t(switch_vars.current_area) >= arealist.size()) return nullptr;
  return &CurArea();
}

// A word found: its line and its bytes there.
struct Found {
  TextLine* line = nullptr;
  WordSpan span;
};

// The first word from byte `from` of `line` on that the speller does not
// know and the user has not skipped for this check.
Found next_unknown(Speller& speller, TextLine* line, size_t from, const std::set<std::string>& skipped) {
  for (; line != nullptr; line = line->next, from = 0) {
    for (const WordSpan& w : SpellWords(line->text)) {
      if (w.end <= from) continue;
      const std::string_view word = std::string_view(line->text).substr(w.begin, w.end - w.begin);
      if (skipped.count(std::string(word)) == 0 && !speller.Known(word)) return {line, w};
    }
  }
  return {};
}

// Puts the cursor on byte `offset` of `line`, a line at or after the
// cursor's; the page is drawn again only when the line is off it.
void move_cursor_to(TextLine* line, size_t offset) {
  UnmarkLineBuf();
  int distance = 0;
  for (TextLine* l = ed.current; l != line; l = l->next) ++distance;
  ed.current = line;
  ed.currline += distance;
  if (ed.y + distance <= ed.ed_maxy) {
    ed.y += distance;
  } else {
    ed.y = std::min(ed.ed_maxy, ed.ed_miny + 3);  // a few lines of what came before
    RedrawText();
  }
  SetLineBuf();
  ed.x = edchar::column(ed.line_buf, offset);
}

// The suggestions that the message's set can store.
std::vector<std::string> storable_suggestions(Speller& speller, std::string_view word, std::string_view charset) {
  std::vector<std::string> out;
  for (std::string& s : speller.Suggest(word)) {
    if (out.size() >= kMaxSuggestions) break;
    if (IsAscii(s) || EncodeText(s, charset).ok) out.push_back(std::move(s));
  }
  return out;
}

// The pick list below the word's row, or above it where the screen ends
// first; the index chosen, -1 for Escape.
int pick(const std::vector<std::string>& items) {
  int width = 20;
  for (const std::string& item : items) width = std::max(width, TextWidth(item) + 1);
  std::vector<std::string> rows;
  for (const std::string& item : items) rows.push_back(TextField(" " + item, width));
  const int count = int(rows.size());
  const int row = ed.y + ed.edminy;
  int top = row + 2;
  if (top + count + 1 > maxy - 1) top = std::max(1, row - count - 1);
  const int bottom = std::min(top + count - 1, maxy - 3);
  const int left = std::clamp(ed.x, 2, std::max(2, maxx - width - 4));
  return DoMenu(left, top, left + width - 1, bottom, rows, 0, kListMode, "");
}

void say(const char* text) { ChoiceBox(" Spelling ", text, "  Ok  ", nullptr, nullptr); }

// Replaces the word at the cursor and wraps the paragraph; the offset just
// after the new word.
size_t replace_word(const WordSpan& span, const std::string& with) {
  ed.line_buf.replace(span.begin, span.end - span.begin, with);
  UnmarkLineBuf();
  ed.current->flags &= ~uint32_t(LINE_TEMPLATE);
  wrap(ed.current, right_margin());
  SetLineBuf();
  RedrawPage(ed.current, ed.y);
  ed.x = edchar::column(ed.line_buf, std::min(span.begin, ed.line_buf.size()));
  snap_cursor();
  return span.begin + with.size();
}

}  // namespace

void spell_check() {
  UnmarkLineBuf();
  const std::string charset = StorageCharset(ed.messg);
  Speller* speller = SpellerFor(current_area(), charset);
  if (speller == nullptr) {
    say("No dictionary for this message: spelling is off.");
    cursor(1);
    return;
  }
  std::set<std::string> skipped;
  TextLine* line = ed.current;
  size_t from = std::min(edchar::offset(ed.line_buf, ed.x), ed.line_buf.size());
  for (;;) {
    const Found found = next_unknown(*speller, line, from, skipped);
    if (found.line == nullptr) break;
    move_cursor_to(found.line, found.span.begin);
    const std::string word = ed.line_buf.substr(found.span.begin, found.span.end - found.span.begin);
    EdPutLine(ed.current, ed.y);
    WWriteStr(ed.x - 1, ed.y + ed.edminy, cm[MainBlock], word);
    std::vector<std::string> items = storable_suggestions(*speller, word, charset);
    const int suggestions = int(items.size());
    items.insert(items.end(), {"Skip", "Skip all", "Add to my dictionary"});
    const int chosen = pick(items);
    EdPutLine(ed.current, ed.y);
    line = ed.current;
    from = found.span.end;
    if (chosen < 0) {
      cursor(1);
      return;
    }
    if (chosen < suggestions) {
      from = replace_word(found.span, items[size_t(chosen)]);
    } else if (chosen == suggestions + 1) {
      skipped.insert(word);
    } else if (chosen == suggestions + 2) {
      if (!AddPersonalWord(word)) say(("Cannot write " + PersonalWordsPath()).c_str());
    }
    if (from >= line->text.size() && line->next != nullptr) {
      line = line->next;
      from = 0;
    }
  }
  say("No more unknown words.");
  cursor(1);
}

}  // namespace tumek
