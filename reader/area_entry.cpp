// Rows of the area picker and its typed search.
#include "reader/area_entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tumek {

std::string area_list_entry(const MsgArea& area, bool scanned, int screen_width) {
  const int width = std::clamp(screen_width, 40, 180);
  std::string row(181, ' ');
  char buf[200];
  const unsigned long total = area.msg_count;
  const unsigned long last = std::min(area.lastread_msg, area.msg_count);
  const unsigned long fresh = area.lastread_msg > area.msg_count ? total : total - area.lastread_msg;
  if (area.msg_count > 0 || scanned) {
    const int n = std::snprintf(buf, sizeof buf, "%c%-30.30s", fresh > 0 ? '+' : ' ',
                                area.description.c_str());
    row.replace(0, static_cast<size_t>(n), buf, static_cast<size_t>(n));
    const int m = std::snprintf(buf, sizeof buf, "%7lu%7lu%7lu", total, fresh, last);
    row.replace(static_cast<size_t>(width - 26), static_cast<size_t>(m), buf, static_cast<size_t>(m));
  } else {
    const int n = std::snprintf(buf, sizeof buf, " %-30.30s", area.description.c_str());
    row.replace(0, static_cast<size_t>(n), buf, static_cast<size_t>(n));
    const std::string dashes = " -      -      -";
    row.replace(static_cast<size_t>(width - 21), dashes.size(), dashes);
  }
  row.resize(static_cast<size_t>(width - 5));
  return row;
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
