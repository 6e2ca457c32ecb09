// Reply linker for *.msg directories, as a sysop runs one after tossing:
// a message whose REPLY control line names another message's MSGID gets
// that message's number as its reply-to link, and the answered message gets
// its first answer as its next-reply link. The reader follows these links.
//
// Usage: demo_link DIR...
// Prints, per directory, "DIR LINKS" (the number of answers linked).
//
// Stored message: a 190-byte header, then the text up to a zero byte, lines
// ended by CR. Header offset 184: reply-to, 188: next reply (16 bits each,
// little-endian, file numbers). Only these four bytes are ever written, and
// only where they are 0, so links already made stay as they are.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 190;
constexpr off_t kReplyTo = 184;
constexpr off_t kNextReply = 188;

struct Stored {
  unsigned number = 0;
  std::string path;
  unsigned reply_to = 0;
  unsigned next_reply = 0;
  std::string msgid;
  std::string reply;
};

bool is_msg_name(std::string_view name, unsigned& number) {
  if (!name.ends_with(".msg") || name.size() == 4 || name.size() > 9) return false;
  number = 0;
  for (char c : name.substr(0, name.size() - 4)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number > 0 && number <= 0xFFFF;
}

std::string slurp(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

unsigned u16_at(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// The value of a control line such as "\x01MSGID: 2:999/45 5ad0f78d".
std::string kludge(std::string_view text, std::string_view name) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.size() > name.size() + 1 && line[0] == '\x01' && line.substr(1, name.size()) == name) {
      std::string_view value = line.substr(1 + name.size());
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      return std::string(value);
    }
    at = end + 1;
  }
  return {};
}

std::vector<Stored> read_dir(const std::string& dir) {
  std::vector<Stored> msgs;
  DIR* d = opendir(dir.c_str());
  if (!d) return msgs;
  while (dirent* e = readdir(d)) {
    Stored m;
    if (!is_msg_name(e->d_name, m.number)) continue;
    m.path = dir + "/" + e->d_name;
    std::string bytes = slurp(m.path);
    if (bytes.size() < kHeaderSize) continue;
    m.reply_to = u16_at(bytes, kReplyTo);
    m.next_reply = u16_at(bytes, kNextReply);
    std::string_view text(bytes);
    text.remove_prefix(kHeaderSize);
    text = text.substr(0, text.find('\0'));
    m.msgid = kludge(text, "MSGID:");
    m.reply = kludge(text, "REPLY:");
    msgs.push_back(m);
  }
  closedir(d);
  std::sort(msgs.begin(), msgs.end(), [](const Stored& a, const Stored& b) { return a.number < b.number; });
  return msgs;
}

bool put_u16(const std::string& path, off_t at, unsigned value) {
  int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  unsigned char b[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
  bool ok = pwrite(fd, b, 2, at) == 2;
  return close(fd) == 0 && ok;
}

// Links one directory; -1 on a write error.
int link_dir(const std::string& dir) {
  std::vector<Stored> msgs = read_dir(dir);
  std::map<std::string, Stored*> by_msgid;
  for (auto& m : msgs)
    if (!m.msgid.empty()) by_msgid.emplace(m.msgid, &m);
  int links = 0;
  for (auto& m : msgs) {
    auto parent = by_msgid.find(m.reply);
    if (m.reply.empty() || parent == by_msgid.end() || parent->second == &m) continue;
    Stored& p = *parent->second;
    if (m.reply_to == 0) {
      if (!put_u16(m.path, kReplyTo, p.number)) return -1;
      m.reply_to = p.number;
    }
    if (p.next_reply == 0) {
      if (!put_u16(p.path, kNextReply, m.number)) return -1;
      p.next_reply = m.number;
    }
    ++links;
  }
  return links;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo_link DIR...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    int links = link_dir(argv[i]);
    if (links < 0) {
      std::fprintf(stderr, "demo_link: cannot write the links in %s\n", argv[i]);
      return 1;
    }
    std::printf("%s %d\n", argv[i], links);
  }
  return 0;
}
