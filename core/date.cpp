// Owner of the date forms of stored messages and of the MSGID serial; kept
// below the message bases, which read and write the stored forms.
#include "core/date.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tumek {

const char* const month[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const day[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

constexpr size_t kMaxDateText = 79;
constexpr int kFirstYear = 70;   // years since 1900
constexpr int kLastYear = 199;   // 2099

// Splits like the C library's strtok: each call may name other separators,
// and a run of separators counts as one.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next(std::string_view separators) {
    while (pos_ < text_.size() && is_separator(text_[pos_], separators)) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    size_t end = pos_;
    while (end < text_.size() && !is_separator(text_[end], separators)) ++end;
    std::string_view token = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    return token;
  }

 private:
  // Separator sets are one or two characters: a plain loop beats a library
  // search per character of the date.
  static bool is_separator(char c, std::string_view separators) {
    for (char s : separators) {
      if (c == s) return true;
    }
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The leading number of a text, as atoi reads it; huge values are capped.
int leading_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value < 100000000) value = value * 10 + (s[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

// Years since 1900 for a stored year: two digits are windowed (80-99 the
// last century, 00-79 this one), four digits stand as written, and three
// digits are taken as already counted from 1900.
int years_since_1900(int year) {
  if (year < 0) return year;
  if (year < 80) return year + 100;
  if (year < 100) return year;
  if (year < 1000) return year;
  return year - 1900;
}

std::string_view skip_space(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

int month_index(std::string_view name) {
  for (int i = 0; i < 12; ++i) {
    std::string_view m = month[i];
    if (name.size() != m.size()) continue;
    bool same = true;
    for (size_t k = 0; k < m.size() && same; ++k) {
      same = (name[k] | 0x20) == (m[k] | 0x20);
    }
    if (same) return i;
  }
  return 1;  // unknown names have always read as February
}

// mktime asks the system about the zone on every call; bases read dates by
// the thousand, so the start of each local hour is kept in a small table.
// An hour holding a zone change is never kept, and a change of TZ empties it.
class HourCache {
 public:
  time_t mktime_of(struct tm t) {
    if (t.tm_sec < 0 || t.tm_sec > 59 || t.tm_min < 0 || t.tm_min > 59 || t.tm_hour < 0 || t.tm_hour > 23 ||
        t.tm_mday < 1 || t.tm_mday > 31 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_isdst < -1 || t.tm_isdst > 1) {
      return mktime(&t);
    }
    check_zone();
    int64_t key = ((((static_cast<int64_t>(t.tm_year) * 12 + t.tm_mon) * 32 + t.tm_mday) * 24 + t.tm_hour) * 3) +
                  (t.tm_isdst + 1);
    Entry& e = entries_[static_cast<size_t>(key) % entries_.size()];
    if (!e.used || e.key != key) {
      struct tm first = t, last = t;
      first.tm_min = first.tm_sec = 0;
      last.tm_min = last.tm_sec = 59;
      time_t start = mktime(&first);
      if (start == -1 || mktime(&last) != start + 3599) return mktime(&t);
      e = Entry{true, key, start};
    }
    return e.start + t.tm_min * 60 + t.tm_sec;
  }

 private:
  struct Entry {
    bool used = false;
    int64_t key = 0;
    time_t start = 0;
  };
  void check_zone() {
    const char* tz = getenv("TZ");
    bool have = tz != nullptr;
    if (have == have_tz_ && (!have || zone_ == tz)) return;
    have_tz_ = have;
    zone_ = have ? tz : "";
    entries_.fill(Entry{});
  }
  std::array<Entry, 256> entries_{};
  std::string zone_;
  bool have_tz_ = false;
};

time_t cached_mktime(const struct tm& t) {
  static HourCache cache;
  return cache.mktime_of(t);
}

time_t parse_hudson_form(std::string_view text) {
  struct tm t {};
  Tokens tok(text);
  if (auto s = tok.next("-")) t.tm_mon = leading_number(*s) - 1;
  if (auto s = tok.next("-")) t.tm_mday = leading_number(*s);
  if (auto s = tok.next(" ")) t.tm_year = years_since_1900(leading_number(*s));
  if (auto s = tok.next(":")) t.tm_hour = leading_number(skip_space(*s));
  if (auto s = tok.next(" ")) t.tm_min = leading_number(*s);
  t.tm_sec = 0;
  // The stored time is the local wall clock, in summer as in winter, as
  // the base's writers (ours among them) put it there.
  t.tm_isdst = -1;
  return cached_mktime(t);
}

time_t parse_fido_form(std::string_view text) {
  struct tm t {};
  Tokens tok(text);
  auto d = tok.next(" ");
  if (!d) return 0;
  t.tm_mday = leading_number(*d);
  if (t.tm_mday == 0) {
    d = tok.next(" ");
    if (!d) return 0;
    t.tm_mday = leading_number(*d);
  }
  auto mon = tok.next(" ");
  if (!mon) return 0;
  t.tm_mon = month_index(*mon);
  auto year = tok.next(" ");
  if (!year) return 0;
  t.tm_year = years_since_1900(leading_number(*year));
  auto hours = tok.next(":");
  if (!hours) return 0;
  t.tm_hour = leading_number(skip_space(*hours));
  auto minutes = tok.next(": ");
  if (!minutes) return 0;
  t.tm_min = leading_number(*minutes);
  if (auto seconds = tok.next(" ")) t.tm_sec = leading_number(*seconds);
  t.tm_isdst = -1;
  return cached_mktime(t);
}

bool broken_down(time_t t, struct tm& out) { return localtime_r(&t, &out) != nullptr && valid_date(out); }

}  // namespace

time_t parsedate(std::optional<std::string_view> text) {
  if (!text || text->empty()) return 0;
  std::string_view s = text->substr(0, kMaxDateText);
  s = s.substr(0, s.find('\0'));
  if (s.empty()) return 0;
  if (s.find('-') != std::string_view::npos) return parse_hudson_form(s);
  return parse_fido_form(s);
}

bool valid_date(const struct tm& t) {
  return static_cast<unsigned>(t.tm_wday) <= 6 && static_cast<unsigned>(t.tm_mon) <= 11 &&
         static_cast<unsigned>(t.tm_mday) <= 31 && t.tm_year >= kFirstYear && t.tm_year <= kLastYear &&
         static_cast<unsigned>(t.tm_hour) <= 23 && static_cast<unsigned>(t.tm_min) <= 59 &&
         static_cast<unsigned>(t.tm_sec) <= 59;
}

// The shown forms fall back to the start of 1970 for a time they cannot show.
static struct tm broken_down_or_epoch(time_t t) {
  struct tm b {};
  if (!broken_down(t, b)) {
    b = {};
    b.tm_year = 70;
    b.tm_mday = 1;
    b.tm_wday = 4;  // 1 January 1970 was a Thursday
  }
  return b;
}

const char* itime(time_t t) {
  static char buf[40];
  const struct tm b = broken_down_or_epoch(t);
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
           b.tm_hour, b.tm_min, b.tm_sec);
  return buf;
}

const char* atime(time_t t) {
  static char buf[48];
  const struct tm b = broken_down_or_epoch(t);
  snprintf(buf, sizeof buf, "%s %s %02d %04d %02d:%02d:%02d", day[b.tm_wday], month[b.tm_mon], b.tm_mday,
           b.tm_year + 1900, b.tm_hour, b.tm_min, b.tm_sec);
  return buf;
}

const char* mtime(time_t t) {
  static char buf[40];
  const struct tm b = broken_down_or_epoch(t);
  snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", b.tm_mday, month[b.tm_mon], b.tm_year % 100,
           b.tm_hour, b.tm_min, b.tm_sec);
  return buf;
}

time_t dosdateToTimeT(const DosStamp& stamp) {
  unsigned date = stamp[0] | (stamp[1] << 8);
  unsigned time = stamp[2] | (stamp[3] << 8);
  if (date == 0 && time == 0) return 0;
  struct tm t {};
  t.tm_sec = static_cast<int>(time & 0x1f) * 2;
  t.tm_min = static_cast<int>((time >> 5) & 0x3f);
  t.tm_hour = static_cast<int>(time >> 11);
  t.tm_mday = static_cast<int>(date & 0x1f);
  t.tm_mon = static_cast<int>((date >> 5) & 0x0f) - 1;
  t.tm_year = static_cast<int>(date >> 9) + 80;
  t.tm_isdst = -1;
  // Tossers keep other things in these bytes (zones and points): what is no
  // date, a month 0 or a 30 February, is an unknown date, never a shown one.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59) return 0;
  const int mday = t.tm_mday;
  const time_t result = mktime(&t);
  return t.tm_mday == mday ? result : 0;
}

void timet_to_char(time_t t, DosStamp& stamp) {
  stamp = {};
  struct tm b {};
  if (localtime_r(&t, &b) == nullptr) return;
  int years = b.tm_year - 80;
  if (years < 0 || years > 127) return;
  unsigned date = static_cast<unsigned>(years << 9 | (b.tm_mon + 1) << 5 | b.tm_mday);
  unsigned time = static_cast<unsigned>(b.tm_hour << 11 | b.tm_min << 5 | b.tm_sec / 2);
  stamp = {static_cast<uint8_t>(date), static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(time),
           static_cast<uint8_t>(time >> 8)};
}

namespace {
uint32_t last_serial = 0;
}  // namespace

void sec_time_seen(uint32_t serial) {
  if (static_cast<int32_t>(serial - last_serial) > 0) last_serial = serial;
}

uint32_t sec_time() {
  uint32_t& last = last_serial;
  time_t now = time(nullptr);
  struct tm b {};
  localtime_r(&now, &b);
  uint32_t serial = static_cast<uint32_t>(b.tm_sec) * 10u + static_cast<uint32_t>(b.tm_min) * 600u +
                    static_cast<uint32_t>(b.tm_hour) * 36000u + static_cast<uint32_t>(b.tm_mday) * 864000u +
                    static_cast<uint32_t>(b.tm_mon) * 26784000u + static_cast<uint32_t>(b.tm_year) * 321408000u;
  if (last >= serial) serial = last + 1;
  last = serial;
  return serial;
}

}  // namespace tumek
