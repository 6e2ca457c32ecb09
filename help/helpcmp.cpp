// The help compiler: copies a help source behind an index of its topics.
#include "help/helpcmp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "help/helpfile.h"

namespace tumek {
namespace {

// Lets each early return in helpcmp close its files; unique_ptr skips the call for a null pointer,
// so a failed fopen is fine. The result of fclose is dropped here, which is why helpcmp closes the
// target by hand.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Standard output is flushed first so that the two streams keep their order
// when they share a destination.
void report_error(std::FILE* out, std::FILE* err, const char* text, const char* name, int error) {
  // The error number arrives as a value, read by the caller before this flush, which could itself
  // change errno.
  std::fflush(out);
  std::fprintf(err, text, name, std::strerror(error));
}

// Compares device and inode, so two spellings of a path or a link to the same file also match.
// False when either stat fails, as it does for a target that does not exist yet.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Counts with the same reader and marker test as write_compiled, so both passes agree on the
// topics. It also stops on a read error, so the caller must check ferror, and it leaves the stream
// at its end.
std::size_t count_topics(std::FILE* source) {
  std::size_t topics = 0;
  std::string piece;
  while (read_help_piece(source, piece))
    if (help_marker(piece, kHelpBegin)) ++topics;
  return topics;
}

// Low byte first on any host: 0x0102 becomes 02 01. Bits above the 16th are dropped, so the topic
// count must be limited beforehand.
void put_u16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_u32(std::string& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// Takes four bytes per offset whatever the values are, so the final index fits exactly over the
// zeros written first.
std::string encode_index(const std::vector<uint32_t>& offsets) {
  std::string bytes;
  for (uint32_t offset : offsets) put_u32(bytes, offset);
  return bytes;
}

// True means only that the stream took the bytes; a buffered write can still fail at a later seek
// or fclose.
bool write_bytes(std::FILE* f, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Writes header, index and the copied source. The index holds at most
// kHelpMaxTopics entries (the count is 16 bits); "*Begin" pieces beyond that
// are copied but not indexed. False on a write error.
bool write_compiled(std::FILE* source, std::FILE* target, std::vector<uint32_t>& offsets) {
  std::string header = "cz";
  header.push_back('\0');
  put_u16(header, static_cast<uint32_t>(offsets.size()));
  // The offsets are still zero here. This holds the index's place, since the real values are known
  // only as the source is copied.
  if (!write_bytes(target, header) || !write_bytes(target, encode_index(offsets))) return false;

  // The first copied byte follows the index: with 3 topics, 5 + 12 = 17. 64 bits keep the sum from
  // wrapping in a huge file.
  uint64_t position = kHelpHeaderSize + 4 * uint64_t{offsets.size()};
  std::size_t topic = 0;
  std::string piece;
  while (read_help_piece(source, piece)) {
    if (help_marker(piece, kHelpBegin)) {
      // A topic past 4 GiB cannot be indexed; its offset stays 0 (never shown).
      if (topic < offsets.size() && position <= UINT32_MAX) offsets[topic] = static_cast<uint32_t>(position);
      ++topic;
    }
    if (!write_bytes(target, piece)) return false;
    position += piece.size();
  }
  // Goes back past the 5 header bytes and writes the real offsets over the zeros.
  return std::fseek(target, kHelpHeaderSize, SEEK_SET) == 0 && write_bytes(target, encode_index(offsets));
}

}  // namespace

int helpcmp(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "Tumek help file compiler\n");
  if (argc < 3) {
    std::fprintf(out, "\nUsage: tumek -hc <helpfile_source> <helpfile_destination>\n");
    return 0;
  }
  const char* source_name = argv[1];
  const char* target_name = argv[2];

  // The source is opened before the target, so a missing source leaves no target file behind.
  File source(std::fopen(source_name, "r"));
  if (!source) {
    report_error(out, err, "HELPCMP: Error opening help source file, '%s' : %s\n", source_name, errno);
    return 0;
  }
  // Creating the target truncates it; never let that eat the source.
  if (same_file(source_name, target_name)) {
    // No call has failed here, so errno says nothing useful and EINVAL is given instead.
    report_error(out, err, "HELPCMP: Error opening help target file, '%s' : %s\n", target_name, EINVAL);
    return 0;
  }
  File target(std::fopen(target_name, "wb"));
  if (!target) {
    report_error(out, err, "HELPCMP: Error opening help target file, '%s' : %s\n", target_name, errno);
    return 0;
  }

  std::fprintf(out, "\nHELPCMP: Compiling, pass one (reading)...");
  // Cleared so that an old value is not reported; if a failing read sets none, EIO takes its
  // place.
  errno = 0;
  std::size_t topics = count_topics(source.get());
  // count_topics ends the same way at the end of the file and on an error; only ferror tells them
  // apart.
  if (std::ferror(source.get())) {
    std::fprintf(out, " error!\n");
    report_error(out, err, "HELPCMP: Error reading help source file, '%s' : %s\n", source_name, errno ? errno : EIO);
    return 0;
  }
  std::fprintf(out, " done.\n");
  if (topics == 0) return 0;

  std::fprintf(out, "HELPCMP: Compiling, pass two (writing)...");
  std::vector<uint32_t> offsets;
  try {
    offsets.assign(std::min(topics, kHelpMaxTopics), 0);
  } catch (const std::bad_alloc&) {
    std::fprintf(out, " error!\n");
    std::fflush(out);
    std::fprintf(err, "HELPCMP: Memory allocation failure!\n");
    return 0;
  }
  // Also clears the end-of-file flag that pass one left set.
  std::rewind(source.get());
  errno = 0;
  bool written = write_compiled(source.get(), target.get(), offsets);
  // A read error ends the copy like a normal end of file, so write_compiled can return true on a
  // cut-off source.
  bool read_failed = std::ferror(source.get()) != 0;
  // Closing flushes the last bytes, so a full disk may show only here. fclose stands first so that
  // it runs even after a failed write, and release keeps the deleter from closing the stream
  // twice.
  written = std::fclose(target.release()) == 0 && written;
  if (!written || read_failed) {
    std::fprintf(out, " error!\n");
    if (read_failed)
      report_error(out, err, "HELPCMP: Error reading help source file, '%s' : %s\n", source_name, errno ? errno : EIO);
    else
      report_error(out, err, "HELPCMP: Error writing help target file, '%s' : %s\n", target_name, errno ? errno : EIO);
    return 0;
  }
  std::fprintf(out, " done.\n");
  return 0;
}

int helpcmp(int argc, char** argv) { return helpcmp(argc, argv, stdout, stderr); }

}  // namespace tumek
