// Storing a MessageRecord in the current area: old control and trailer
// lines are stripped, the message is routed (domain gates, the Internet
// gateway, private-net points, the zone gate), the control lines, tear and
// origin lines are built around the text, line ends take the stored form
// (a carriage return per paragraph), and header and text are written
// through the area's base. A failed write is offered again (Retry) or given
// up (Cancel); a given-up message leaves nothing half-written behind.
//
// Control lines (byte 01 hex, the text, a carriage return), in the order
// they stand in a written message (CHRS first, when it is written):
//   CHRS: set level    a stored byte is not ASCII (level 2, UTF-8 4)
//   INTL z:n/f z:n/f   netmail/uucp, when the zones differ
//   TOPT p, FMPT p     netmail/uucp, destination / origin point not 0
//   MSGID: addr serial new message with MSGIDs on (serial: 8 hex digits);
//   MSGID: value       a stored message keeps its value
//   REPLY: value       with a reply value (new messages only with MSGIDs)
//   PID: Tumek/UNX 4   UsePID on, or a netmail area
//   DOMAIN d z:n/f.p d z:n/f.p   when a domain gate routed the message
//   SOT:               SOTEOT on
// then "From: addr" / "To: addr" and an empty line for gated Internet
// addresses, the text, EOT: (SOTEOT on), and in echomail an empty line,
// the tear line and " * Origin: text (z:n/f.p)".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// Longest names and subject stored: the header fields (36 and 72 bytes)
// keep a terminating zero, which tossers rely on.
constexpr size_t kNameMax = 35;
constexpr size_t kSubjectMax = 71;

// Stores the message in the current area; names and subject longer than
// the limits above are cut to them first. The record holds UTF-8; it is
// stored in its character set (the area's when it has none yet, which it
// then keeps, so that every copy of it is in one set) and says so in a CHRS
// control line when any stored byte is not ASCII. Text the set cannot hold
// is stored in UTF-8 instead, so that nothing is lost. 1 when written, 0
// when the user gave up after a write error.
int writemsg(MessageRecord& msg);

// Stores a record that holds a stored message's bytes (readmsg_stored), as
// moving or copying it to another area does: names, subject and text go
// out as they are, in the set the record names, so that bytes the set does
// not define are not lost, and the message's own lines that name its set
// (CHRS:, CODEPAGE:, CHARSET:) stand in place of the CHRS line; the other
// control lines and the trailer are the writer's as above. The names and
// subject stay stored bytes afterwards. 1 when written, 0 when the user
// gave up after a write error.
int writemsg_stored(MessageRecord& msg);

// What the write-error box says: the cause of `failure` where it is known,
// with the area's `path` for a file error.
// Runs `write_once` (one whole write of a message into the current area)
// until it succeeds (true) or the user gives up (false); a failed attempt
// is dropped by the base before the user, told why it failed, chooses to
// retry or cancel.
bool write_with_retry(const std::function<bool()>& write_once);

std::string write_error_text(const WriteFailure& failure, std::string_view path);

// The names and subject of a header.
struct HeaderTexts {
  std::optional<std::string> from, to, subject;
};
HeaderTexts header_texts(const MessageRecord& msg);

// For writing a read message's header again. While alive, the record's
// names and subject hold the bytes to store: a field as it was when read
// (`as_read`, in UTF-8) keeps the bytes the base holds (`stored`, read
// without decoding), so that no byte changes that the user did not change;
// a changed one is encoded into the record's set and cut to the header's
// size. Afterwards they are as they were. Without `stored` every field is
// encoded.
class StoredHeaderFields {
 public:
  StoredHeaderFields(MessageRecord& msg, const HeaderTexts& as_read, const HeaderTexts* stored);
  ~StoredHeaderFields();
  StoredHeaderFields(const StoredHeaderFields&) = delete;
  StoredHeaderFields& operator=(const StoredHeaderFields&) = delete;

  // False when a changed field holds a character the set cannot hold: the
  // header must not be written then (the record's fields are left alone).
  bool ok() const { return missing_.empty(); }
  // That character, in UTF-8.
  const std::string& missing() const { return missing_; }

 private:
  MessageRecord& msg_;
  bool swapped_ = false;
  std::optional<std::string> from_, to_, subject_;
  std::string missing_;
};

// Removes blank and control lines, SEEN-BY, tear and origin lines (the
// last three stay when SOTEOT is on and SEEN-BYs and ShowNotes are off),
// turns stray 01 hex bytes into '@' and drops empty lines at the end.
void StripKludges(MessageRecord& msg);

// A new line owning a copy of `text`, linked after `line` (alone when null).
TextLine* InsertAfter(TextLine* line, std::string_view text);

// Unlinks a line from its neighbours and frees it; null is ignored. The
// caller moves a list head that pointed at it.
void deleteCrapLine(TextLine* line);

// Longest origin text kept (the work buffer holds 256 bytes).
constexpr size_t kOriginMax = 255;

// The origin text: a random non-empty line of "<area path>/origin" when
// the area has one, else the Origin setting, else the user's name; trailing
// white space removed.
std::string GetOrigin();

// The working directory: change it (0 or -1), read it (nullopt on error).
int changeDir(std::string_view path);
std::optional<std::string> mygetcwd();

}  // namespace tumek
