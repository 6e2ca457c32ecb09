// Turning raw stored message text into the reader's line-feed form, and the
// display rotation (ROT13 / ROT47) applied on the way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tumek {

// Drop soft carriage returns (byte 8D hex) while set.
extern int stripSoft;
// Rotation mode: 0 none, 1 ROT13, 2 ROT47.
extern int rot13;

// The character rotated by the current mode.
char handle_rot(char c);

// In place: drops line feeds (and 8D hex while stripSoft), turns carriage
// returns into line feeds, rotates the rest when rot13 is set.
void normalize(std::string& text);

// The same, writing the normalized form of `in` to `out` (room for
// in.size() bytes; `out` may be in.data()); gives the bytes written.
size_t normalize_into(std::string_view in, char* out);

// Appends the normalized form of `in` (which must not lie inside `out`).
void normalize_append(std::string& out, std::string_view in);

}  // namespace tumek
