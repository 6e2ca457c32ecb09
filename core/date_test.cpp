/*
 * Checks the parsing, formatting, DOS stamp and serial functions against times computed without
 * the local zone. The fixture pins TZ to UTC before each test, so wall-clock text and the values
 * from utc() name the same instant; the two zone tests then switch TZ themselves. TZ is
 * process-wide state, so the fixture saves it first and puts it back afterwards.
 */
#include "core/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tumek {
namespace {

class DateTest : public ::testing::Test {
 protected:
  // tzset has to follow setenv, or the C library may go on using zone rules it has already loaded.
  // had_tz_ records an unset TZ, which saved_ alone could not tell from an empty one.
  void SetUp() override {
    const char* old = getenv("TZ");
    if (old) saved_ = old;
    had_tz_ = old != nullptr;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // timegm ignores TZ, so the expected values stay correct in tests that switch the zone. The
  // month is given as 1 to 12.
  static time_t utc(int year, int mon, int mday, int h, int m, int s) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = mday;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return timegm(&t);
  }

 private:
  std::string saved_;
  bool had_tz_ = false;
};

TEST_F(DateTest, ParsesStoredForms) {
  struct Case {
    const char* text;
    time_t expected;
  } cases[] = {
      {"01 Jan 96  02:34:56", utc(1996, 1, 1, 2, 34, 56)},
      {"Mon  1 Jan 96 02:34", utc(1996, 1, 1, 2, 34, 0)},
      {"Wed  1 May 24 10:01", utc(2024, 5, 1, 10, 1, 0)},
      {"15 aug 24  23:59:58", utc(2024, 8, 15, 23, 59, 58)},
      {"01 Jan 00  00:00:00", utc(2000, 1, 1, 0, 0, 0)},
      {"31 Dec 79  12:00:00", utc(2079, 12, 31, 12, 0, 0)},
      {"01 Jan 80  00:00:00", utc(1980, 1, 1, 0, 0, 0)},
      {"02 Mar 2031  04:05:06", utc(2031, 3, 2, 4, 5, 6)},
      {"03-15-96 12:30", utc(1996, 3, 15, 12, 30, 0)},
      {"03-15-24 12:30", utc(2024, 3, 15, 12, 30, 0)},
      {"05 Xyz 96  01:00:00", utc(1996, 2, 5, 1, 0, 0)},  // unknown month reads as February
      {"", 0},
      {"01 Jan 96", 0},
      {"01 Jan", 0},
      {"Mon", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parsedate(c.text), c.expected) << c.text;
  EXPECT_EQ(parsedate(std::nullopt), 0);
}

TEST_F(DateTest, HudsonFormIsLocalWallClockTime) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 1 July is in summer time (UTC+2), 1 December in winter time (UTC+1).
  EXPECT_EQ(parsedate("07-01-24 12:00"), utc(2024, 7, 1, 10, 0, 0));
  EXPECT_EQ(parsedate("01 Jul 24  12:00:00"), utc(2024, 7, 1, 10, 0, 0));
  EXPECT_EQ(parsedate("12-01-24 12:00"), utc(2024, 12, 1, 11, 0, 0));
}

// Under this rule summer time starts on the last Sunday of March and ends on the last Sunday of
// October, in 2024 the 31st and the 27th. So 02:30 does not exist on the first date and occurs
// twice on the second, while 30 Feb has to roll over to 1 March as mktime does it.
TEST_F(DateTest, AgreesWithTheSystemAroundZoneChanges) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  struct Case {
    const char* text;
    int mday, mon, hour, min, isdst;
  } cases[] = {
      {"31 Mar 24  01:59:59", 31, 2, 1, 59, -1}, {"31 Mar 24  02:30:00", 31, 2, 2, 30, -1},
      {"31 Mar 24  03:00:00", 31, 2, 3, 0, -1},  {"27 Oct 24  02:30:00", 27, 9, 2, 30, -1},
      {"10-27-24 02:30", 27, 9, 2, 30, -1},        {"30 Feb 24  10:00:00", 30, 1, 10, 0, -1},
  };
  for (const auto& c : cases) {
    // mktime rewrites its argument, so each case fills a fresh struct.
    struct tm t {};
    t.tm_year = 124;
    t.tm_mon = c.mon;
    t.tm_mday = c.mday;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = std::string(c.text).find(":59:59") != std::string::npos ? 59 : 0;
    t.tm_isdst = c.isdst;
    EXPECT_EQ(parsedate(c.text), mktime(&t)) << c.text;
    EXPECT_EQ(parsedate(c.text), parsedate(c.text)) << c.text;  // the second answer comes from the cache
  }
}

TEST_F(DateTest, FormattersWriteCurrentYears) {
  time_t t = utc(2024, 5, 1, 10, 1, 2);
  EXPECT_STREQ(mtime(t), "01 May 24  10:01:02");
  EXPECT_STREQ(itime(t), "2024-05-01 10:01:02");
  EXPECT_STREQ(atime(t), "Wed May 01 2024 10:01:02");
  EXPECT_STREQ(mtime(utc(1996, 1, 1, 2, 34, 56)), "01 Jan 96  02:34:56");
  EXPECT_STREQ(mtime(utc(2000, 1, 1, 0, 0, 0)), "01 Jan 00  00:00:00");
  EXPECT_STREQ(mtime(utc(2099, 12, 31, 23, 59, 59)), "31 Dec 99  23:59:59");
  EXPECT_EQ(std::string(mtime(t)).size(), 19u);
}

TEST_F(DateTest, FormattersFallBackOutsideRange) {
  for (time_t t : {utc(2100, 1, 1, 0, 0, 0), static_cast<time_t>(-86400)}) {
    EXPECT_STREQ(mtime(t), "01 Jan 70  00:00:00");
    EXPECT_STREQ(itime(t), "1970-01-01 00:00:00");
    EXPECT_STREQ(atime(t), "Thu Jan 01 1970 00:00:00");
  }
}

TEST_F(DateTest, MtimeRoundTripsThroughParsedate) {
  // 2079 is the last year that can survive: mtime writes two digits, and parsedate reads 80 to 99
  // as 1980 to 1999.
  for (time_t t : {utc(1985, 6, 7, 8, 9, 10), utc(2024, 12, 31, 23, 59, 59), utc(2079, 1, 1, 0, 0, 0)}) {
    EXPECT_EQ(parsedate(mtime(t)), t) << mtime(t);
  }
}

TEST_F(DateTest, DosStamps) {
  DosStamp s{};
  time_t t = utc(2024, 5, 1, 10, 1, 3);
  timet_to_char(t, s);
  // 2024-05-01: (44 << 9) | (5 << 5) | 1 = 0x58A1; 10:01:03 -> (10 << 11) | (1 << 5) | 1 = 0x5021
  EXPECT_EQ(s, (DosStamp{0xA1, 0x58, 0x21, 0x50}));
  EXPECT_EQ(dosdateToTimeT(s), t - 1);  // seconds round down to even
  EXPECT_EQ(dosdateToTimeT(DosStamp{}), 0);
  // Zone and point words a tosser keeps here (zone 2 to zone 2, points 0
  // and 5) and other stamps that hold no date.
  for (DosStamp none : {DosStamp{2, 0, 2, 0}, DosStamp{0, 0, 5, 0}, DosStamp{0x5E, 0x58, 0, 0} /* 30 Feb */,
                        DosStamp{0x21, 0x58, 0x00, 0xC0} /* 24:00 */, DosStamp{0x21, 0x58, 0x1E, 0} /* 60 s */}) {
    // The first stamp reads as day 2 of month 0; 0xC000 >> 11 gives hour 24, and 0x1E gives 30 * 2
    // = 60 seconds.
    EXPECT_EQ(dosdateToTimeT(none), 0) << testing::PrintToString(none);
  }

  // Before 1980 the 7-bit year cannot hold the date: no stamp rather than a wrong one.
  timet_to_char(utc(1979, 12, 31, 0, 0, 0), s);
  EXPECT_EQ(s, DosStamp{});
  // 1980 + 127 = 2107 is the last year seven bits can hold. The second is even, so halving it
  // loses nothing.
  timet_to_char(utc(2107, 12, 31, 23, 59, 58), s);
  EXPECT_EQ(dosdateToTimeT(s), utc(2107, 12, 31, 23, 59, 58));
}

// Calls this close together can fall in the same tenth of a second, where the clock alone would
// repeat a serial.
TEST_F(DateTest, SerialsStrictlyIncrease) {
  uint32_t a = sec_time();
  uint32_t b = sec_time();
  uint32_t c = sec_time();
  EXPECT_GT(b, a);
  EXPECT_GT(c, b);
}

}  // namespace
}  // namespace tumek
