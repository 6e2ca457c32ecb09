// Quoting the text of a message being answered.
//
// makequote works in four passes over the list:
//   1. every line is made a quoted line of its own: old quotes keep their
//      prefix, the author's paragraphs are re-wrapped to leave room for the
//      new prefix and get it in front;
//   2. lines still longer than the quote margin are split, the prefix going
//      with the part moved down;
//   3. the short remainders of those splits flow back into the following
//      line of the same quote;
//   4. the blank the quote string begins with is put back in front.
// Nothing is cut: a line that cannot be broken (a control line without
// blanks, say) stays whole however long it is.
#include "msgtext/quote.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "config/settings.h"
#include "core/utf8.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

constexpr const char* kDefaultQuote = " > ";
// How far into a line is_same_quote and is_blank look for the prefix's '>'.
constexpr size_t kPrefixScan = 11;
// A '>' this far in or beyond is no quote mark QQuotes deepens.
constexpr size_t kQQuoteScan = 12;

bool hard_end(const TextLine* line) { return !line->text.empty() && line->text.back() == '\n'; }
bool quoted(const TextLine* line) { return (line->flags & LINE_QUOTE) != 0; }

bool white(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool all_white(std::string_view text) {
  for (char c : text) {
    if (!white(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// Length of the quote prefix as compared between neighbouring quote lines:
// up to the last '>' found walking back from offset 11, and the character
// after it when there is one.
size_t same_quote_prefix(std::string_view text) {
  if (text.empty()) return 0;
  size_t q = text.size() < kPrefixScan + 1 ? text.size() - 1 : kPrefixScan;
  for (;; --q) {
    if (text[q] == '>') return q + 1 < text.size() ? q + 1 : q;
    if (q == 0) return 0;
  }
}

bool same_prefix_text(std::string_view a, std::string_view b, size_t n) {
  a = a.substr(0, n);
  b = b.substr(0, n);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void ensure_line_feed(TextLine* line) {
  if (!hard_end(line)) line->text += '\n';
}

// An old quote line: its prefix stays; QQuotes deepens it by one level.
void requote_old_quote(TextLine* line) {
  if (switch_vars.QQuotes) {
    size_t gt = line->text.find('>');
    if (gt < kQQuoteScan) line->text.insert(gt, 1, '>');
  }
  ensure_line_feed(line);
  if (line->text.front() == ' ') line->text.erase(0, 1);
}

// The last line of the paragraph that starts at `line`: the first one with a
// hard line end, or the last line of the list.
TextLine* paragraph_end(TextLine* line) {
  while (!hard_end(line) && line->next) line = line->next;
  return line;
}

// Makes the paragraph from `first` one line again, as it is stored: soft
// line ends are only where a line was broken for display, so the pieces
// are put together as they are.
void join_paragraph(TextLine* first) {
  TextLine* last = paragraph_end(first);
  while (first != last) {
    TextLine* n = first->next;
    first->text += n->text;
    first->next = n->next;
    if (n->next) n->next->prev = first;
    if (n == last) last = first;
    delete n;
  }
}

// A line of the author's that ends a paragraph: a blank one stays a bare
// line feed, any other gets the prefix.
void quote_closing_line(TextLine* line, const std::string& prefix) {
  std::string& t = line->text;
  if (hard_end(line) && t.find_first_not_of(' ') == t.size() - 1) t = "\n";
  if (t == "\n") return;
  t = prefix + replace_noise(std::move(t));
  line->flags |= LINE_QUOTE;
}

// Breaks a line into lines shorter than `margin` where reflow would break
// it, in one pass (reflow copies the rest of the text at every break).
void split_to_margin(TextLine* line, int margin) {
  if (margin < 1 || line->text.size() < static_cast<size_t>(margin)) return;
  const std::string text = std::move(line->text);
  std::string_view rest = text;
  TextLine* at = line;
  bool first = true;
  while (rest.size() >= static_cast<size_t>(margin)) {
    std::optional<size_t> w = GetWrapPoint(rest, margin);
    if (!w || *w == 0 || *w >= rest.size()) break;
    if (!first) at = InsertLine(at);
    at->text.assign(rest.substr(0, *w));
    rest.remove_prefix(*w);
    first = false;
  }
  if (!first) at = InsertLine(at);
  at->text.assign(rest);
}

// A paragraph of the author's own text from `line`: re-wrapped to leave room
// for the prefix, every line then a quoted line ending a paragraph. Gives
// the paragraph's last line.
TextLine* quote_own_paragraph(TextLine* line, const std::string& prefix) {
  const int margin = switch_vars.quote_right - static_cast<int>(prefix.size());
  if (switch_vars.HardQuote || !hard_end(line)) {
    join_paragraph(line);
    line->flags &= ~LINE_QUOTE;
    split_to_margin(line, margin);
  }
  TextLine* last = paragraph_end(line);
  for (TextLine* l = line; l != last; l = l->next) {
    l->flags &= ~(LINE_BLOCK | LINE_KLUDGE);
    l->text = prefix + replace_noise(std::move(l->text)) + '\n';
    l->flags |= LINE_QUOTE;
  }
  last->flags &= ~(LINE_BLOCK | LINE_KLUDGE);
  quote_closing_line(last, prefix);
  return last;
}

TextLine* first_pass(TextLine* first, const std::string& prefix) {
  TextLine* last = first;
  for (TextLine* l = first; l; l = l->next) {
    l->flags &= ~(LINE_BLOCK | LINE_KLUDGE);
    if (l->text.empty()) l->text = "\n";
    if (quoted(l)) {
      requote_old_quote(l);
    } else {
      l = quote_own_paragraph(l, prefix);
    }
    last = l;
  }
  return last;
}

void split_long_lines(TextLine* first, int margin) {
  for (TextLine* l = first; l; l = l->next) {
    if (l->text.size() > static_cast<size_t>(margin)) wrap(l, margin);
  }
}

// A line with a hard end whose predecessor was broken off it by a split.
bool is_remainder(const TextLine* line) {
  return hard_end(line) && line->prev && !hard_end(line->prev);
}

void rejoin_remainders(TextLine* first, int margin) {
  // What stands before the first line is not part of the quote.
  TextLine* l = first->next;
  while (l) {
    if (!is_remainder(l)) {
      l = l->next;
      continue;
    }
    if (l->next && !is_blank(l->next) && is_same_quote(l, l->next)) l->text.pop_back();
    wrap(l, margin);
    TextLine* end = paragraph_end(l);
    l = end == l ? l->next : end;
  }
}

void restore_leading_blank(TextLine* first, std::string_view quotestr) {
  const bool blank_first = !quotestr.empty() && quotestr.front() == ' ';
  for (TextLine* l = first; l; l = l->next) {
    if (blank_first && l->text.size() > 1 && l->text.front() != ' ') l->text.insert(0, 1, ' ');
    if (quoted(l)) ensure_line_feed(l);
  }
}

}  // namespace

namespace {

// The first character (UTF-8) of each word of the name, at most
// kMaxInitials of them.
std::vector<std::string> initial_chars(std::string_view name) {
  std::vector<std::string> initials;
  bool word_start = true;
  for (size_t pos = 0; pos < name.size();) {
    const size_t at = pos;
    NextChar(name, &pos);
    if (name[at] == ' ') {
      word_start = true;
      continue;
    }
    if (word_start && initials.size() < kMaxInitials) initials.emplace_back(name.substr(at, pos - at));
    word_start = false;
  }
  return initials;
}

}  // namespace

std::string quote_initials(std::string_view name) {
  std::string out;
  for (const std::string& c : initial_chars(name)) out += c;
  return out;
}

std::string quote_prefix(std::string_view quotestr, std::optional<std::string_view> author) {
  const std::vector<std::string> initials = author ? initial_chars(*author) : std::vector<std::string>();
  std::string prefix;
  bool all_done = false;
  // One walk over the quote string, so that initials put in are never
  // taken for placeholders themselves.
  for (char c : quotestr) {
    if (c == '&' && !all_done) {
      for (const std::string& i : initials) prefix += i;
      all_done = true;
    } else if (c == '^') {
      if (!initials.empty()) prefix += initials[0];
    } else if (c == '*') {
      if (initials.size() > 1) prefix += initials[1];
    } else {
      prefix += c;
    }
  }
  return prefix;
}

int is_same_quote(const TextLine* a, const TextLine* b) {
  if (!a || !b || !quoted(a) || !quoted(b)) return 0;
  size_t n = std::max(same_quote_prefix(a->text), same_quote_prefix(b->text));
  return same_prefix_text(a->text, b->text, n) ? 1 : 0;
}

int is_blank(const TextLine* line) {
  if (!line || line->text.empty() || line->text.front() == '\n') return 1;
  std::string_view rest = line->text;
  if (quoted(line)) rest.remove_prefix(same_quote_prefix(rest));
  return all_white(rest) ? 1 : 0;
}

std::string replace_noise(std::string text) {
  if (!text.empty() && text.front() == '\x01') text.front() = '@';
  if (!switch_vars.SOTEOT) {
    if (starts_with(text, " * Ori")) {
      text[1] = '+';
    } else if (starts_with(text, "---") && !starts_with(text, "----")) {
      text[1] = '+';
    } else if (starts_with(text, "SEEN-BY:")) {
      text[4] = '+';
    }
  }
  if (!switch_vars.HardQuote && !all_white(text)) {
    size_t start = 0;
    while (white(static_cast<unsigned char>(text[start]))) ++start;
    text.erase(0, start);
  }
  return text;
}

TextLine* makequote(TextLine* first, std::optional<std::string_view> author) {
  if (!first) return nullptr;
  const std::string quotestr = string_vars.quotestr.value_or(kDefaultQuote);
  const std::string prefix = quote_prefix(quotestr, author);
  const int margin = switch_vars.quote_right;
  TextLine* last = first_pass(first, prefix);
  split_long_lines(first, margin);
  rejoin_remainders(first, margin);
  restore_leading_blank(first, quotestr);
  return last;
}

}  // namespace tumek
