// A hex dump of the message text into a file: per 16 bytes the offset, the
// bytes in hexadecimal in blocks of four, and the bytes as characters.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// One line per 16 bytes (the last may hold fewer), each ending in '\n':
// columns 0-5 the offset (six upper-case hex digits), byte k of the group
// from column 8 + 2k + k/4, and its character at column 45 + k ("." for
// what is not printable).
std::string hex_dump_text(std::string_view bytes);

// The bytes of all text lines, one after the other, as stored: a rotation
// the reader shows the text in is undone, and the text goes back into the
// message's character set (`charset`; empty: the lines are bytes already).
std::string message_bytes(const TextLine* text, std::string_view charset = {});

// The reader's command: asks for a file name and writes the dump of the
// message being read.
void hex_dump_msg();

}  // namespace tumek
