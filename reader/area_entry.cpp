// Rows of the area picker and its typed search.
#include "reader/area_entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/utf8.h"

namespace tumek {

std::string area_list_entry(const MsgArea& area, bool scanned, int screen_width) {
  // However wide the screen, the counts stay under their headings at its
  // right edge.
  const int width = std::max(screen_width, 40);
  const unsigned long total = area.msg_count;
  const unsigned long last = std::min(area.lastread_msg, area.msg_count);
  const unsigned long fresh = area.lastread_msg > area.msg_count ? total : total - area.lastread_msg;
  // Laid out in columns: a description may hold characters of several bytes
  // or two columns. The counts stand at their column, over a description
  // too long for a narrow screen.
  if (area.msg_count > 0 || scanned) {
    char counts[32];
    std::snprintf(counts, sizeof counts, "%7lu%7lu%7lu", total, fresh, last);
    return TextField((fresh > 0 ? "+" : " ") + TextField(area.description, 30), width - 26) + counts;
  }
  return TextField(" " + TextField(area.description, 30), width - 21) + " -      -      -";
}

std::vector<std::string> BuildList(bool scanned, int screen_width) {
  std::vector<std::string> rows;
  rows.reserve(arealist.size());
  for (const MsgArea& a : arealist) rows.push_back(area_list_entry(a, scanned, screen_width));
  return rows;
}

namespace {

// How well a typed name fits a text; lower is better.
enum class Fit { words_at_start, words, start, word_start, inside, none };

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0; }

bool equal_nocase(std::string_view text, size_t at, std::string_view search) {
  for (size_t i = 0; i < search.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) !=
        std::toupper(static_cast<unsigned char>(search[i])))
      return false;
  }
  return true;
}

// The best fit of `search` at any place in `text`.
Fit fit_in(std::string_view text, std::string_view search) {
  Fit best = Fit::none;
  for (size_t at = 0; at + search.size() <= text.size(); ++at) {
    if (!equal_nocase(text, at, search)) continue;
    const bool starts_word = at == 0 || !is_word_char(text[at - 1]);
    const size_t end = at + search.size();
    // Typed up to a blank or a dot, the last word is whole already.
    const bool ends_word = end == text.size() || !is_word_char(text[end]) || !is_word_char(search.back());
    Fit fit = Fit::inside;
    if (starts_word && ends_word) fit = at == 0 ? Fit::words_at_start : Fit::words;
    else if (starts_word) fit = at == 0 ? Fit::start : Fit::word_start;
    best = std::min(best, fit);
  }
  return best;
}

}  // namespace

int find_area(const std::vector<MsgArea>& areas, int from, std::string_view search) {
  const int n = static_cast<int>(areas.size());
  if (n == 0 || search.empty()) return -1;
  from = std::clamp(from, 0, n - 1);
  int found = -1;
  Fit found_fit = Fit::none;
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    const MsgArea& a = areas[static_cast<size_t>(i)];
    const Fit fit = std::min(fit_in(a.description, search), fit_in(a.tag, search));
    if (fit < found_fit) {
      found = i;
      found_fit = fit;
    }
  }
  return found;
}

}  // namespace tumek
