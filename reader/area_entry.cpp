// Rows of the area picker and its typed search.
#include "reader/area_entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/utf8.h"

namespace tumek {

std::string area_list_entry(const MsgArea& area, bool scanned, int screen_width) {
  const int width = std::clamp(screen_width, 40, 180);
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

bool begins_with_nocase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

int find_area_entry(const std::vector<std::string>& entries, int from, std::string_view search) {
  const int n = static_cast<int>(entries.size());
  if (n == 0) return -1;
  from = std::clamp(from, 0, n - 1);
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    std::string_view text(entries[static_cast<size_t>(i)]);
    if (!text.empty() && begins_with_nocase(text.substr(1), search)) return i;
  }
  return -1;
}

}  // namespace tumek
