// The compiled help file and its source, as the compiler, the decoder and the
// viewer all read them.
//
// Help source: plain text, read in pieces of at most 253 bytes (a longer line
// is several pieces). A piece that begins with "*Begin" starts a topic,
// "*Page" ends a page and starts the next, "*End" ends the topic, "*High"
// marks a highlighted row (the viewer drops the marker).
//
// Compiled file, numbers little-endian:
//   offset 0      2 bytes   "cz" (never checked by readers)
//   offset 2      1 byte    0
//   offset 3      2 bytes   number of topics N, unsigned
//   offset 5      4*N bytes file offset of each topic's "*Begin" piece,
//                           unsigned, from the start of the file
//   offset 5+4*N  rest      the source, byte for byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tumek {

inline constexpr std::size_t kHelpPieceMax = 253;
inline constexpr std::size_t kHelpHeaderSize = 5;
inline constexpr std::size_t kHelpMaxTopics = 0xFFFF;
inline constexpr int kHelpMaxPages = 20;

inline constexpr std::string_view kHelpBegin = "*Begin";
inline constexpr std::string_view kHelpPage = "*Page";
inline constexpr std::string_view kHelpEnd = "*End";
inline constexpr std::string_view kHelpHigh = "*High";

// Reads the next piece of a line: up to and including a line feed, at most
// kHelpPieceMax bytes. False at the end of the file (or on a read error) when
// nothing was read.
bool read_help_piece(std::FILE* file, std::string& piece);

inline bool help_marker(std::string_view piece, std::string_view marker) {
  return piece.starts_with(marker);
}

// The printable text of a piece: up to its first NUL byte, without the line
// end (LF or CR LF).
std::string_view help_piece_text(std::string_view piece);

// The modes with their output streams given, so that callers can silence or
// capture them. helpcmp(argc, argv) and helpinfo(argc, argv) use
// stdout and stderr.
int helpcmp(int argc, char** argv, std::FILE* out, std::FILE* err);
int helpinfo(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace tumek
