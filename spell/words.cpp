// The word splitter for spelling.
#include "spell/words.h"

#include "core/strextra.h"
#include "core/utf8.h"
#include "msgtext/reflow.h"

namespace tumek {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Letters of the alphabets dictionaries are made for. Other scripts are
// left unchecked rather than split into nonsense.
bool is_letter(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x2AF) return c != 0xD7 && c != 0xF7;  // Latin-1 to IPA, less x and ÷
  if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;  // Cyrillic, less its sign and marks
  return c >= 0x1E00 && c <= 0x1FFF;  // Latin Extended Additional, Greek Extended
}

// Combining marks: they belong to the letter before them.
bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_apostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A piece of text between blanks that is a URL or an e-mail address.
bool is_link(std::string_view chunk) {
  const std::string lower = to_lower(chunk);
  if (lower.find("://") != std::string::npos || chunk.find('@') != std::string_view::npos) return true;
  for (std::string_view scheme : {"www.", "mailto:", "news:", "ftp."}) {
    const size_t at = lower.find(scheme);
    if (at != std::string::npos && (at == 0 || !is_ascii_letter(char32_t(lower[at - 1])))) return true;
  }
  return false;
}

char32_t char_at(std::string_view text, size_t pos, size_t end) {
  if (pos >= end) return 0;
  return NextChar(text.substr(0, end), &pos);
}

// Appends the words of line[begin, end) (a piece between blanks).
void split_chunk(std::string_view line, size_t begin, size_t end, std::vector<WordSpan>& out) {
  const std::string_view text = line.substr(0, end);
  size_t word_begin = std::string_view::npos, word_end = 0;
  bool has_digit = false;
  const auto finish = [&] {
    if (word_begin != std::string_view::npos && !has_digit) out.push_back({word_begin, word_end});
    word_begin = std::string_view::npos;
    has_digit = false;
  };
  for (size_t pos = begin; pos < end;) {
    const size_t at = pos;
    const char32_t c = NextChar(text, &pos);
    const bool in_word = word_begin != std::string_view::npos;
    if (is_letter(c) || is_digit(c)) {
      if (!in_word) word_begin = at;
      has_digit = has_digit || is_digit(c);
      word_end = pos;
    } else if (in_word && is_mark(c)) {
      word_end = pos;
    } else if (in_word && is_apostrophe(c) && word_end == at && is_letter(char_at(line, pos, end))) {
      // inside the word: "don't"
    } else {
      finish();
    }
  }
  finish();
}

}  // namespace

bool SpellSkipsLine(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == '\x01') return true;
  if (starts_with(line, "---") || starts_with(line, " * Origin:") || starts_with(line, "SEEN-BY:")) return true;
  return isquote(line) != 0;
}

std::vector<WordSpan> SpellWords(std::string_view line) {
  std::vector<WordSpan> out;
  if (SpellSkipsLine(line)) return out;
  for (size_t pos = 0; pos < line.size();) {
    while (pos < line.size() && is_space(line[pos])) ++pos;
    size_t end = pos;
    while (end < line.size() && !is_space(line[end])) ++end;
    if (end > pos && !is_link(line.substr(pos, end - pos))) split_chunk(line, pos, end, out);
    pos = end;
  }
  return out;
}

}  // namespace tumek
