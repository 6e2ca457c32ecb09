// Paragraph reflow and the quote-prefix rules it obeys.
#include "msgtext/reflow.h"

#include <string>

#include "core/utf8.h"

namespace tumek {
namespace {

bool hard_end(const TextLine* line) {
  return !line->text.empty() && line->text.back() == '\n';
}

bool quoted(const TextLine* line) { return (line->flags & LINE_QUOTE) != 0; }

bool blank(char c) { return iswhspace(static_cast<unsigned char>(c)) != 0; }

bool word_split(const TextLine* line) { return (line->flags & LINE_WORD_SPLIT) != 0; }

void set_word_split(TextLine* line, bool on) {
  line->flags = on ? line->flags | LINE_WORD_SPLIT : line->flags & ~LINE_WORD_SPLIT;
}

// True when a cut after `text` lies inside a word.
bool cuts_word(std::string_view text) { return !text.empty() && !blank(text.back()) && text.back() != '\n'; }

// The separator put between two pieces of a joined paragraph: none when the
// left side already ends in white space, the right side begins with it, or
// the two are the halves of one cut word.
std::string_view joiner(const TextLine* left, std::string_view right) {
  if (word_split(left) || trailspace(left->text) || right.empty()) return "";
  if (blank(right.front()) || right.front() == '\n') return "";
  return " ";
}

void unlink_and_free(TextLine* line) {
  if (line->prev) line->prev->next = line->next;
  if (line->next) line->next->prev = line->prev;
  delete line;
}

// Moves the text of `c` from `w` on down: into `n` when the paragraph goes
// on there with the same kind of line, else into a new line after `c`.
// Returns the line that received it.
TextLine* split_line(TextLine* c, size_t w, bool first_quoted) {
  std::string tail = c->text.substr(w);
  TextLine* n = c->next;
  TextLine* target;
  if (n && !n->text.empty() && !hard_end(c) && quoted(c) == quoted(n)) {
    size_t pre = FindQuoteEnd(n->text);
    std::string joined = n->text.substr(0, pre) + tail;
    if (!word_split(c) && !trailspace(joined)) joined += ' ';
    joined += n->text.substr(pre);
    n->text = std::move(joined);
    target = n;
  } else {
    target = InsertLine(c);
    set_word_split(target, word_split(c));
    size_t pre = FindQuoteEnd(c->text);
    // A prefix as long as the part kept would make the new line no shorter
    // than the old one, and reflow would never end.
    if (first_quoted) {
      target->flags |= LINE_QUOTE;
      target->text = pre < w ? c->text.substr(0, pre) + tail : tail;
    } else {
      target->text = std::move(tail);
    }
  }
  c->text.resize(w);
  set_word_split(c, cuts_word(c->text));
  return target;
}

// A line whose paragraph ends with it (no line after it, or a hard line
// end) is cut into all its pieces in one pass over one copy of its text:
// cutting one piece at a time would copy the rest of a long line at every
// cut, and leave every piece holding the room of the text it was cut from.
// The pieces are those the one-at-a-time cuts give: each is cut from its
// quote prefix followed by the rest of the text.
class RunSplitter {
 public:
  RunSplitter(TextLine* line, size_t margin, bool first_quoted)
      : line_(line), margin_(margin), first_quoted_(first_quoted), text_(std::move(line->text)), rest_(text_) {}

  bool run() {
    const uint32_t end_split = line_->flags & LINE_WORD_SPLIT;
    bool changed = false;
    while (cut_one()) changed = true;
    if (!changed && prefix_.empty()) {
      line_->text = std::move(text_);
    } else {
      line_->text.reserve(prefix_.size() + rest_.size());
      line_->text = prefix_;
      line_->text += rest_;
    }
    line_->flags = (line_->flags & ~LINE_WORD_SPLIT) | end_split;
    return changed;
  }

 private:
  // FindQuoteEnd never looks past this many characters.
  static constexpr size_t kQuoteWindow = 17;

  size_t size() const { return prefix_.size() + rest_.size(); }
  char at(size_t i) const { return i < prefix_.size() ? prefix_[i] : rest_[i - prefix_.size()]; }

  // The start of the line as far as GetWrapPoint and FindQuoteEnd look:
  // up to the margin, and on over blanks that stand at the margin.
  // The margin is in columns: a character takes up to four bytes, marks
  // more, so the head takes bytes enough for the margin's columns.
  std::string head() const {
    size_t want = std::min(size(), 4 * std::max(margin_, kQuoteWindow) + 16);
    std::string h = prefix_.substr(0, want);
    if (want > prefix_.size()) h.append(rest_.substr(0, want - prefix_.size()));
    size_t q = TextFit(h, static_cast<int>(margin_) - 1);
    while (q < size() && blank(at(q))) {
      ++q;
      if (q >= h.size() && q < size()) h += at(q);
    }
    return h;
  }

  bool cut_one() {
    if (size() < margin_) return false;
    const std::string h = head();
    if (h.size() == size() && TextWidth(h) < static_cast<int>(margin_)) return false;
    std::optional<size_t> w = GetWrapPoint(h, static_cast<int>(margin_));
    if (!w || *w == 0 || *w >= size()) return false;
    const size_t pre = FindQuoteEnd(h);
    line_->text = h.substr(0, *w);
    set_word_split(line_, cuts_word(line_->text));
    TextLine* next = InsertLine(line_);
    if (first_quoted_) next->flags |= LINE_QUOTE;
    std::string new_prefix = first_quoted_ && pre < *w ? h.substr(0, pre) : std::string();
    if (*w >= prefix_.size()) {
      rest_.remove_prefix(*w - prefix_.size());
      prefix_ = std::move(new_prefix);
    } else {
      prefix_ = new_prefix + prefix_.substr(*w);
    }
    line_ = next;
    return true;
  }

  TextLine* line_;
  const size_t margin_;
  const bool first_quoted_;
  std::string text_;
  std::string_view rest_;  // into text_
  std::string prefix_;     // stands in front of rest_ on the line being cut
};

// How much of `r` (a next line's text after its prefix) may move up onto a
// line with `room` characters left; 0 when not even one word fits.
size_t movable_part(std::string_view r, size_t room) {
  size_t p = TextFit(r, static_cast<int>(room) - 1);  // the character in the last column of room
  if (!blank(r[p])) {
    size_t q = p;
    while (q > 0 && !blank(r[q])) --q;
    return q == 0 ? 0 : q + 1;
  }
  size_t s = p;
  while (s < r.size() && blank(r[s])) ++s;
  if (s == r.size() || r[s] == '\n') return p;
  return s;
}

}  // namespace

int iswhspace(int c) { return c == ' ' || c == '\t'; }

int trailspace(std::string_view text) {
  return text.empty() || text.back() == ' ' || text.back() == '\n';
}

size_t FindQuoteEnd(std::string_view text) {
  if (text.empty()) return 0;
  size_t limit = text.size() > static_cast<size_t>(quote_len) ? quote_len : text.size() - 1;
  size_t lt = text.find('<');
  if (lt != std::string_view::npos && lt < limit) {
    if (lt == 0) return 0;
    limit = lt - 1;
  }
  size_t q = limit;
  while (q > 0 && text[q] != '>') --q;
  if (q == 0) return 0;
  if (q + 1 == text.size()) return q;
  size_t end = q + 1;
  if (text[end] == ' ' && end + 1 < text.size()) ++end;
  return end;
}

int isquote(std::string_view text) {
  size_t n = text.size() < static_cast<size_t>(quote_len) ? text.size() : quote_len;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '<') return 0;
    if (text[i] == '>') return 1;
  }
  return 0;
}

std::optional<size_t> GetWrapPoint(std::string_view text, int margin) {
  if (text.empty() || margin < 1) return std::nullopt;
  // Byte offsets of the character at the margin's column and of the one at
  // half of it.
  size_t p = TextFit(text, margin - 1);
  if (p >= text.size()) p = text.size() - 1;
  if (text[p] == '\n' || text[p] == '\r') return std::nullopt;
  size_t half = TextFit(text, margin / 2);
  if (blank(text[p])) {
    size_t q = p;
    while (q < text.size() && blank(text[q])) ++q;
    if (q == text.size() || text[q] == '\n' || text[q] == '\r') return std::nullopt;
    return q;
  }
  for (size_t q = p;; --q) {
    if (blank(text[q])) return q + 1;
    if (q < half || q == 0) break;
  }
  if (p == 0) NextChar(text, &p);  // at least one whole character
  return p;
}

TextLine* InsertLine(TextLine* line) {
  auto* fresh = new TextLine;
  if (line) {
    fresh->prev = line;
    fresh->next = line->next;
    if (line->next) line->next->prev = fresh;
    line->next = fresh;
  }
  return fresh;
}

int wrap(TextLine* first, int margin) {
  if (!first || margin < 1) return 0;
  const size_t m = static_cast<size_t>(margin);
  const bool first_quoted = quoted(first);
  int changed = 0;
  TextLine* c = first;
  while (c) {
    TextLine* n = c->next;
    if (c->text.size() >= m && static_cast<size_t>(TextWidth(c->text)) >= m) {
      // Nothing follows in the paragraph: every cut goes to a new line.
      if (!n || hard_end(c)) return RunSplitter(c, m, first_quoted).run() || changed ? 1 : 0;
      std::optional<size_t> w = GetWrapPoint(c->text, margin);
      if (!w || *w == 0 || *w >= c->text.size()) break;
      c = split_line(c, *w, first_quoted);
      changed = 1;
      continue;
    }
    if (!n || n->text.empty() || hard_end(c)) break;
    size_t pre = FindQuoteEnd(n->text);
    std::string r = n->text.substr(pre);
    // The blank put between the two parts takes room too; without it a
    // joined line could reach the margin.
    const std::string_view sep = joiner(c, r);
    const size_t used = static_cast<size_t>(TextWidth(c->text)) + sep.size();
    if (used >= m) break;
    size_t room = m - used;
    if (static_cast<size_t>(TextWidth(r)) < room) {
      c->text += sep;
      c->text += r;
      set_word_split(c, word_split(n));
      unlink_and_free(n);
      changed = 1;
      c = c->next;
      continue;
    }
    size_t part = movable_part(r, room);
    if (part == 0) break;
    c->text += sep;
    c->text.append(r, 0, part);
    set_word_split(c, cuts_word(c->text));
    n->text = n->text.substr(0, pre) + r.substr(part);
    changed = 1;
    c = n;
  }
  return changed;
}

}  // namespace tumek
