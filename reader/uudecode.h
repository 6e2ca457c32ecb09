// Extracting a uuencoded file from the message being read.
//
// The encoded form: a line "begin <octal mode> <file name>", data lines, and
// a line beginning with "end". The first character c of a data line gives
// the number of bytes it holds, (c - 32) & 63; the characters after it are
// taken four at a time, each (c - 32) & 63, as six-bit values a, b, c, d
// that make the three bytes a<<2 | b>>4, (b&15)<<4 | c>>2, (c&3)<<6 | d. A
// line that holds no bytes ends the data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// The longest file name the prompt takes.
constexpr size_t kUuNameMax = 63;

struct UuBegin {
  unsigned mode = 0;
  std::string name;  // as the line gives it; may be empty
};

// A "begin" line: the word, blanks, octal digits, and optionally blanks
// and a name (the rest of the line without its trailing blanks). nullopt
// for any other line.
std::optional<UuBegin> parse_uu_begin(std::string_view line);

// The name proposed for a file named by a message: its last path component
// (after "/" or "\"), without control characters and leading "-", and empty
// where nothing usable remains ("", ".", ".."); at most kUuNameMax long.
std::string uu_default_name(std::string_view name);

// The permission bits a decoded file is created with: the line's bits
// without set-uid, set-gid, sticky and execute-by-others.
unsigned uu_file_mode(unsigned mode);

// The bytes of one data line (without its line end); `ends` is set when the
// line holds no bytes. Characters missing at the end of a short line count
// as zero values.
std::string uu_decode_line(std::string_view line, bool& ends);

struct UuFile {
  UuBegin begin;
  std::string data;
};

// The first encoded file in the text lines (a line cut by reflow is joined
// again, a rotation the reader shows the text in is undone): its begin line and its bytes up to the end line, the first line
// that holds no bytes, or the end of the text. nullopt without a begin line.
std::optional<UuFile> find_uu_file(const TextLine* text);

enum class UuWrite { written, exists, cannot_create, write_failed };

// Writes `data` to `path` with the permission bits `mode` (the umask still
// applies). Without `replace` an existing name (a symbolic link too) is left
// alone and gives `exists`; with it the old file is replaced only once the
// new one is completely written. A failed write leaves no partial file.
UuWrite write_uu_file(const std::string& path, std::string_view data, unsigned mode, bool replace);

// The reader's command on the message being read: asks for the file name
// (proposing the message's), asks before replacing an existing file, and
// writes the file.
void uudecode_msg();
// The same on the lines from `text` on (the editor's: the message being
// edited, which the reader no longer holds).
void uudecode_text(const TextLine* text);

}  // namespace tumek
