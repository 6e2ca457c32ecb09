// Dates and times: the text forms stored in message headers and shown on
// screen, the 4-byte DOS stamps of the Fido header, and the MSGID serial.
//
// DosStamp layout (4 bytes): bytes 0-1 the date word, bytes 2-3 the time
// word, each 16-bit little-endian.
//   date word: bits 0-4 day (1-31), bits 5-8 month (1-12), bits 9-15 years
//              since 1980
//   time word: bits 0-4 seconds / 2, bits 5-10 minutes, bits 11-15 hours
// Four zero bytes mean "no date".
//
// Years: times from 1970 to 2099 are valid. Two-digit years in stored text
// read 80-99 as 1980-1999 and 00-79 as 2000-2079; four-digit years stand as
// they are.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace tumek {

using DosStamp = std::array<uint8_t, 4>;

extern const char* const month[12];  // "Jan" .. "Dec"
extern const char* const day[7];     // "Sun" .. "Sat"

// Parses the Fido header form ("01 Jan 96  02:34:56", optionally with a
// weekday in front and without seconds) or the Hudson form
// ("03-15-96 12:30"), both as local wall-clock time. Gives 0 for absent, empty or truncated text and -1
// where the time cannot be represented.
time_t parsedate(std::optional<std::string_view> text);

// True when every field is in range and the year lies in 1970-2099.
bool valid_date(const struct tm& t);

// Formatters; each returns its own static buffer, overwritten by the next
// call of the same function. Invalid times give the 1970 fallback text.
const char* itime(time_t t);  // "1996-01-01 02:34:56"
const char* atime(time_t t);  // "Mon Jan 01 1996 02:34:56"
const char* mtime(time_t t);  // "01 Jan 96  02:34:56" (19 characters)

// 0 for four zero bytes and for a stamp that holds no valid date.
time_t dosdateToTimeT(const DosStamp& stamp);
// Packs local time t; a time outside 1980-2107 (which the 7-bit year cannot
// hold) gives four zero bytes.
void timet_to_char(time_t t, DosStamp& stamp);

// Serial for MSGID lines: tenths of seconds of a calendar with 31-day months,
// strictly increasing within one run.
uint32_t sec_time();
// Raises the serial that sec_time counts on from (one given out by another
// run, say), so that the serials of this run stay above it.
void sec_time_seen(uint32_t serial);

}  // namespace tumek
