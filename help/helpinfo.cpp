// The help decoder: prints every topic of a compiled help file as text.
#include "help/helpcmp.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "help/helpfile.h"

namespace tumek {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t get_u16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t get_u32(const unsigned char* p) { return get_u16(p) | (get_u16(p + 2) << 16); }

class HelpDecoder {
 public:
  HelpDecoder(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // Opens the file and reads its index. A header or index cut short by the
  // end of the file yields only the offsets that are there in full.
  void intHelpInit(const char* name) {
    help_.reset(std::fopen(name, "rb"));
    if (!help_) {
      error("HELPINFO: Error opening help source file, '" + std::string(name) + "' : " + std::strerror(errno) + "\n");
      return;
    }
    unsigned char header[kHelpHeaderSize];
    if (std::fread(header, 1, sizeof header, help_.get()) != sizeof header) return;
    std::size_t count = get_u16(header + 3);
    try {
      topics_.reserve(count);
    } catch (const std::bad_alloc&) {
      error("HELPINFO: Memory allocation failure!\n");
      return;
    }
    unsigned char offset[4];
    while (topics_.size() < count && std::fread(offset, 1, sizeof offset, help_.get()) == sizeof offset)
      topics_.push_back(get_u32(offset));
  }

  std::size_t topic_count() const { return topics_.size(); }

  // Finds the topic's pages, then prints them in order.
  void intDoHelp(std::size_t topic) {
    if (!seek(topics_[topic]) || !read_piece()) {
      error("HELPINFO: Input line too long!\n");
      return;
    }
    if (!help_marker(piece_, kHelpBegin)) return;
    std::vector<long long> pages{tell()};
    for (;;) {
      if (!read_piece()) {
        error("HELPINFO: Input line too long!\n");
        break;
      }
      if (help_marker(piece_, kHelpEnd)) break;
      if (help_marker(piece_, kHelpPage) && pages.size() < kHelpMaxPages) pages.push_back(tell());
    }
    for (long long page : pages) intDisplayPage(page);
  }

  // Prints the page's rows up to the next marker or the end of the file;
  // empty rows are left out.
  void intDisplayPage(long long offset) {
    if (!seek(offset)) return;
    while (read_piece() && !help_marker(piece_, kHelpPage) && !help_marker(piece_, kHelpEnd)) {
      std::string_view text = help_piece_text(piece_);
      if (text.empty()) continue;
      std::fwrite(text.data(), 1, text.size(), out_);
      std::fputc('\n', out_);
    }
  }

 private:
  bool seek(long long offset) { return fseeko(help_.get(), static_cast<off_t>(offset), SEEK_SET) == 0; }
  long long tell() { return ftello(help_.get()); }
  bool read_piece() { return read_help_piece(help_.get(), piece_); }

  void error(const std::string& text) {
    std::fflush(out_);
    std::fputs(text.c_str(), err_);
  }

  std::FILE* out_;
  std::FILE* err_;
  File help_;
  std::vector<uint32_t> topics_;
  std::string piece_;
};

}  // namespace

int helpinfo(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "Tumek help file decompiler\n");
  if (argc < 2) {
    std::fprintf(out, "\nUsage: tumek -hi <helpfile_source>\n");
    return 0;
  }
  HelpDecoder decoder(out, err);
  decoder.intHelpInit(argv[1]);
  for (std::size_t topic = 0; topic < decoder.topic_count(); ++topic) decoder.intDoHelp(topic);
  std::fflush(out);
  return 0;
}

int helpinfo(int argc, char** argv) { return helpinfo(argc, argv, stdout, stderr); }

}  // namespace tumek
