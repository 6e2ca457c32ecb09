// Character sets of stored messages. A message says which one its text is
// in with a control line (CHRS:, or the older CODEPAGE: and CHARSET:); the
// program holds every text as UTF-8, decoding what it reads and encoding
// what it writes with the C library's iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tumek {

// The set a message without any other word is in.
constexpr std::string_view kDefaultCharset = "CP437";

// The program's name of a character set given by one of its names or
// common aliases, any case ("IBMPC", "866", "+7_FIDO", "iso8859-1",
// "utf8"): "CP437", "CP850", "CP852", "CP866", "CP1250", "CP1251",
// "CP1252", "KOI8-R", "KOI8-U", "LATIN-1", "ISO-8859-2", "ISO-8859-5",
// "ISO-8859-15", "UTF-8" or "ASCII". Nothing for a set it does not know.
std::optional<std::string> KnownCharset(std::string_view name);

// True for a control line (\x01 first) that names a character set: CHRS,
// CHARSET or CODEPAGE, whether the set is known here or not.
bool NamesCharset(std::string_view line);

// The set a control line declares ("\x01CHRS: CP866 2", "\x01CODEPAGE: 866",
// "\x01CHARSET: LATIN1"). Nothing when the line is not such a line or names
// a set the program does not know.
std::optional<std::string> ControlLineCharset(std::string_view line);

// True where byte 8D hex in text of `charset` is the soft return some
// editors put into text, to be dropped when reading: in the default set
// (CP437, whose mail the convention comes from) and in every set where the
// byte is no character or a control (Latin-1, CP1252). False where it is a
// letter or sign (CP866 "Н", CP1251, KOI8-R) or part of a character (UTF-8).
bool DropsSoftReturns(std::string_view charset);

// The value of the CHRS control line that declares `charset` (a name
// KnownCharset gave): the name and its level, "CP866 2", "UTF-8 4".
std::string ChrsValue(std::string_view charset);

// `bytes` in `charset` as UTF-8. A byte sequence the set does not define
// becomes U+FFFD, so that nothing malformed reaches the screen.
std::string DecodeText(std::string_view bytes, std::string_view charset);

// `utf8` in `charset`. On success the bytes; otherwise the first character
// the set cannot hold, in UTF-8, in `missing`. Text that is no valid UTF-8
// is never encoded, not even "into" UTF-8 (`missing` is the first bad byte).
struct Encoded {
  bool ok = false;
  std::string bytes;
  std::string missing;
};
Encoded EncodeText(std::string_view utf8, std::string_view charset);

// The character byte `byte` stands for in `codeset` (as nl_langinfo names
// it), or 0 when it stands for none.
char32_t CodesetByteChar(uint8_t byte, std::string_view codeset);

// The character in the terminal's own set nearest to `ch` (UTF-8 in,
// `codeset` as nl_langinfo names it), or "?" when it has none.
std::string NearestInCodeset(std::string_view utf8_char, std::string_view codeset);

}  // namespace tumek
