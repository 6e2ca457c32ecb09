// The nodelist compiler.
#include "lookup/nodecomp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "core/strextra.h"
#include "lookup/userlist.h"
#include "lookup/v7format.h"
#include "lookup/vsev.h"
#include "lookup/vsevops.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

using namespace v7;

// Longest name in a user-list line; the whole line stays within what the
// user-list search reads.
constexpr size_t kUserNameMax = 150;

// Low byte first: 0x1234 is written as 34 12. Bits above the sixteenth are dropped, so callers
// pass values already within range.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, which keeps the whole number low byte first, as the root patch in
// build_index also writes it.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Gives views into `text`, which must outlive them. Blank lines are kept as empty views, and a
// last line without a line end still counts.
std::vector<std::string_view> split_lines(std::string_view text) {
  if (const size_t eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Gives at least one field, even for an empty line, so parse_line may read f[0] unchecked. "a,,b"
// gives three fields with the middle one empty.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// A number of a nodelist field: decimal digits only, within 0..32767 (the
// files keep signed 16-bit numbers).
bool parse_field_number(std::string_view text, int& value) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // check at the end. `value` may already have changed when the answer is false.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 32767;
}

// zone:net/node of a Boss line.
bool parse_boss(std::string_view text, ListedNode& boss) {
  // "2:203/7" has its colon at 1 and its slash at 5, so the net is the 3 characters from 2. A
  // point suffix such as "7.1" fails on the dot. On failure `boss` may be partly filled, so the
  // caller must drop it.
  const size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  return parse_field_number(text.substr(0, colon), boss.zone) &&
         parse_field_number(text.substr(colon + 1, slash - colon - 1), boss.net) &&
         parse_field_number(text.substr(slash + 1), boss.node);
}

// Underscores turn into blanks before the trimming, so leading and trailing underscores go too.
// The cut comes last, on the trimmed text.
std::string listed_text(std::string_view field) {
  std::string text(field);
  std::replace(text.begin(), text.end(), '_', ' ');
  striptwhite(text);
  text = std::string(striplwhite(text));
  if (text.size() > kVsevTextMax) text.resize(kVsevTextMax);
  return text;
}

// A short line is no error: fields it lacks come out empty. The phone is kept as listed,
// underscores included, and cut to 255 because data_record stores its length in one byte.
void fill_texts(ListedNode& n, const std::vector<std::string_view>& f) {
  auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string_view(); };
  n.system = listed_text(at(2));
  n.location = listed_text(at(3));
  n.sysop = listed_text(at(4));
  n.phone = std::string(at(5).substr(0, 255));
}

// Where the lines read so far have put us.
struct ParsePlace {
  int zone = 0, net = 0, hub = 0;
  std::optional<ListedNode> parent;  // the node that Point lines belong to
};

// The entry of one line, or nullopt for a line that lists nothing valid
// (a Boss line only moves the place).
std::optional<ListedNode> parse_line(std::string_view line, ParsePlace& place, NodelistCounts& counts) {
  // Works on one line at a time, but the result depends on the lines before it through `place`, so
  // the lines must come in list order.
  const std::vector<std::string_view> f = split_fields(line);
  const std::string keyword = to_lower(f[0]);
  if (keyword == "boss") {
    ListedNode boss;
    if (f.size() < 2 || !parse_boss(f[1], boss)) return std::nullopt;
    // Only zone, net and node are needed from a boss, so Point lines can follow a Boss line whose
    // node is not listed itself.
    place.parent = boss;
    return std::nullopt;
  }
  int number = 0;
  if (f.size() < 2 || !parse_field_number(f[1], number)) return std::nullopt;
  ListedNode n;
  fill_texts(n, f);
  // A point takes its address from the parent, not from the current zone and net, since a Boss
  // line may name another net. Its number also goes into `hub`, because data_record has no field
  // of its own for a point.
  if (keyword == "point") {
    if (!place.parent) return std::nullopt;
    n.zone = place.parent->zone;
    n.net = place.parent->net;
    n.node = place.parent->node;
    n.point = number;
    n.hub = number;
    n.flags = kFlagPoint;
    return n;
  }
  if (keyword == "zone") {
    // A zone's number is also its first net: "Zone,2" gives 2:2/0. Clearing the hub, here and for
    // a region or host, keeps nodes of the new net from being put under the old net's hub.
    place.zone = place.net = number;
    place.hub = 0;
    n.flags = kFlagZone;
    ++counts.zones;
  } else if (keyword == "region" || keyword == "host") {
    place.net = number;
    place.hub = 0;
    n.flags = keyword == "host" ? kFlagHost : kFlagRegion;
  } else if (keyword == "hub") {
    place.hub = number;
    n.flags = kFlagHub;
  } else if (!keyword.empty() && keyword != "pvt" && keyword != "hold" && keyword != "down") {
    return std::nullopt;
  }
  // For these lines the number went into the net, so the node is 0. After "Zone,2", "Host,203"
  // gives 2:203/0, "Hub,100" gives 2:203/100 with hub 0, and ",7" then gives 2:203/7 with hub 100.
  const bool heads_net = (n.flags & (kFlagZone | kFlagRegion | kFlagHost)) != 0;
  n.zone = place.zone;
  n.net = place.net;
  n.node = heads_net ? 0 : number;
  n.hub = (n.flags & kFlagHub) || heads_net ? 0 : place.hub;
  // Point lines right after a node belong to it, with no Boss line needed.
  place.parent = n;
  return n;
}

// 2:203/7 becomes the six bytes 02 00 CB 00 07 00, and a point adds two more. Keys of nodes and
// points therefore differ in length, which the index blocks allow for.
std::string node_key(const ListedNode& n) {
  std::string key;
  put16(key, static_cast<uint16_t>(n.zone));
  put16(key, static_cast<uint16_t>(n.net));
  put16(key, static_cast<uint16_t>(n.node));
  if (n.point) put16(key, static_cast<uint16_t>(n.point));
  return key;
}

// Fourteen bytes of numbers and eight single bytes, then the phone as plain text and the three
// names packed as one run. The names have no separators: a reader unpacks the run and cuts it by
// the stored lengths, so their order here must match the order of the length bytes.
std::string data_record(const ListedNode& n) {
  const std::string packed_text = pack_text(n.system + n.sysop + n.location);
  std::string r;
  put16(r, static_cast<uint16_t>(n.zone));
  put16(r, static_cast<uint16_t>(n.net));
  put16(r, static_cast<uint16_t>(n.node));
  put16(r, static_cast<uint16_t>(n.hub));
  put16(r, 0);  // call cost
  put16(r, 0);  // message fee
  put16(r, n.flags);
  r += '\0';  // modem type
  r += static_cast<char>(n.phone.size());
  r += '\0';  // no session password
  r += static_cast<char>(n.system.size());
  r += static_cast<char>(n.sysop.size());
  r += static_cast<char>(n.location.size());
  r += static_cast<char>(packed_text.size());
  r += '\0';  // baud rate
  return r + n.phone + packed_text;
}

// Passing the longer length carries the comparison past the end of the shorter key, so a name that
// merely begins another one is not taken for equal.
bool sysop_key_less(const IndexKey& a, const IndexKey& b) {
  return strncmpi(a.key, b.key, std::max(a.key.size(), b.key.size())) < 0;
}

// Compares numbers rather than key bytes: with the low byte first, 256 (00 01) would sort before 1
// (01 00). A node has point 0 and so comes before its points.
bool node_key_less(const ListedNode& a, const ListedNode& b) {
  return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

std::string address_text(const ListedNode& n) {
  std::string text = std::to_string(n.zone) + ":" + std::to_string(n.net) + "/" + std::to_string(n.node);
  if (n.point) text += "." + std::to_string(n.point);
  return text;
}

// "Last, First" padded to one width, then the address, padded too: all
// lines of one length, sorted ignoring case, one line per name.
std::string user_list(const std::vector<ListedNode>& nodes) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::set<std::string> seen;
  size_t name_width = 1, address_width = 1;
  for (const ListedNode& n : nodes) {
    // An entry without a sysop has no name to search by and gets no line.
    if (n.sysop.empty()) continue;
    std::string name = makeReverse(n.sysop);
    if (name.size() > kUserNameMax) name.resize(kUserNameMax);
    // The lower-case form decides what counts as the same name, and the first entry in `nodes`
    // wins, so the caller's order matters. Skipped rows do not widen the columns.
    if (!seen.insert(to_lower(name)).second) continue;
    rows.emplace_back(std::move(name), address_text(n));
    name_width = std::max(name_width, rows.back().first.size());
    address_width = std::max(address_width, rows.back().second.size());
  }
  // Each line beside its lower-case form, made once rather than at every
  // comparison of the sort.
  std::vector<std::pair<std::string, std::string>> lines;
  for (auto& [name, address] : rows) {
    std::string line = name;
    // Both columns are padded because lookup() finds a record by multiplying its number by the
    // length of the first line. One line of another length would shift all those after it.
    line.resize(name_width, ' ');
    line += ' ' + address;
    line.resize(name_width + 1 + address_width, ' ');
    line += '\n';
    // std::move is only a cast here: to_lower has read the line before the pair takes it over.
    lines.emplace_back(to_lower(line), std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line.second;
  return out;
}

// How many keys from `from` on fit into one block beside the head.
size_t keys_that_fit(const std::vector<IndexKey>& keys, size_t from, size_t entry_size) {
  // Each key costs its entry plus its own bytes. With 512-byte blocks, a 16-byte head and 8-byte
  // leaf entries, 35 six-byte node keys fit (16 + 35 * 14 = 506). Index entries of 12 bytes leave
  // room for 27.
  size_t used = kBlockHead, n = 0;
  while (from + n < keys.size() && used + entry_size + keys[from + n].key.size() <= kBlockMax) {
    used += entry_size + keys[from + n].key.size();
    ++n;
  }
  return n;
}

// One block: head, entries, then the keys.
std::string make_block(uint32_t lower, const std::vector<IndexKey>& keys, size_t first, size_t count,
                       bool leaf) {
  // The entry sizes must agree with the bytes the first loop writes, 8 for a leaf and 12 for an
  // index block, since key offsets are counted from them. `count` must come from keys_that_fit, or
  // the final resize would cut keys off.
  const size_t entry_size = leaf ? kLeafEntry : kIndexEntry;
  std::string b;
  // The first field tells the two kinds apart: a leaf holds the mark, an index block the number of
  // the child below its first key.
  put32(b, leaf ? kLeafMark : lower);
  put32(b, 0);
  put32(b, 0);
  put16(b, static_cast<uint16_t>(count));
  put16(b, 0);
  size_t key_at = kBlockHead + count * entry_size;
  for (size_t i = first; i < first + count; ++i) {
    put16(b, static_cast<uint16_t>(key_at));
    put16(b, static_cast<uint16_t>(keys[i].key.size()));
    if (!leaf) put32(b, 0);
    put32(b, keys[i].value);
    key_at += keys[i].key.size();
  }
  for (size_t i = first; i < first + count; ++i) b += keys[i].key;
  // Filling up to the full size lets a block's number times kBlockMax give its place in the file.
  b.resize(kBlockMax, '\0');
  return b;
}

bool read_whole_file(const std::string& path, std::string& text) {
  UniqueFd fd(open_regular(path, O_RDONLY));
  if (!fd.valid()) return false;
  const off_t size = file_size(fd.get());
  if (size < 0) return false;
  text.resize(static_cast<size_t>(size));
  // A short read counts as failure, so a list read only in part is not compiled.
  return read_at(fd.get(), text.data(), text.size(), 0) == text.size();
}

bool write_new_file(const std::string& path, std::string_view bytes) {
  UniqueFd fd(open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!fd.valid()) return false;
  // Syncing here puts the contents on disk before nodelist_compile renames the file over the old
  // one.
  if (!write_at(fd.get(), bytes.data(), bytes.size(), 0) || ::fsync(fd.get()) != 0) return false;
  return fd.reset();
}

// Pairs a file name with the member holding its bytes, so that writing, renaming and cleaning up
// all walk one table. A new output file needs only a new row there.
struct OutputFile {
  const char* name;
  const std::string CompiledNodelist::*bytes;
};
constexpr OutputFile kOutputs[] = {
    {kNodeDataName, &CompiledNodelist::data},
    {kNodeIndexName, &CompiledNodelist::node_index},
    {kSysopIndexName, &CompiledNodelist::sysop_index},
    {kUserListName, &CompiledNodelist::user_list},
};

}  // namespace

// Three characters become one 16-bit number, a * 1600 + b * 40 + c over their places in the table.
// The largest, with all three at 39, is 63999 and still fits. Text is padded with blanks to a
// multiple of three, so 11 characters take 8 bytes.
std::string pack_text(std::string_view text) {
  std::string upper = to_upper(text);
  while (upper.size() % 3) upper += ' ';
  std::string packed;
  auto code = [](char c) -> unsigned {
    // strchr also finds the table's terminator, so a zero character is caught first; otherwise it
    // would get a code past the end of the alphabet.
    const char* at = c ? std::strchr(kPackTable, c) : nullptr;
    return at ? static_cast<unsigned>(at - kPackTable) : 0;
  };
  for (size_t i = 0; i < upper.size(); i += 3)
    put16(packed, code(upper[i]) * 1600 + code(upper[i + 1]) * 40 + code(upper[i + 2]));
  return packed;
}

std::vector<ListedNode> parse_nodelist(std::string_view text, NodelistCounts& counts) {
  std::vector<ListedNode> nodes;
  ParsePlace place;
  for (std::string_view line : split_lines(text)) {
    // The blank test must come first, since line[0] does not exist in an empty line. Blank and
    // comment lines are not counted as skipped.
    if (striplwhite(line).empty() || line[0] == ';') continue;
    const bool boss = strncmpi(line, "boss,", 5) == 0;
    auto entry = parse_line(line, place, counts);
    if (entry)
      nodes.push_back(std::move(*entry));
    else if (!boss || !place.parent)
      ++counts.skipped;
  }
  return nodes;
}

// Builds the tree from the bottom up. 100 node keys fill leaves of 35, 35 and 30 as blocks 1 to 3;
// block 4 becomes the root, with block 1 as its lower child and entries for 2 and 3. Block 0 is
// the file head.
std::string build_index(const std::vector<IndexKey>& sorted_keys) {
  std::string file;
  put16(file, kBlockMax);
  put32(file, 0);  // root, set at the end
  file.resize(kBlockMax, '\0');
  uint32_t next_block = 1;
  // The level being built: each block's number and its smallest key.
  std::vector<IndexKey> level;
  size_t i = 0;
  // The body runs once even without keys, which gives a single empty leaf as root, so
  // level.front() below exists.
  do {
    const size_t n = keys_that_fit(sorted_keys, i, kLeafEntry);
    file += make_block(0, sorted_keys, i, n, true);
    level.push_back({n ? sorted_keys[i].key : std::string(), next_block++});
    i += std::max<size_t>(n, 1);  // keys are cut short enough to always fit
  } while (i < sorted_keys.size());
  while (level.size() > 1) {
    std::vector<IndexKey> upper;
    // Each block's first child hangs below its first key; its entries name
    // the children after it.
    for (size_t j = 0; j < level.size();) {
      // The last block of a level may get no entries at all and hold just its lower child: with 29
      // leaves of node keys, the first index block takes 28 and the second only one.
      const size_t n = keys_that_fit(level, j + 1, kIndexEntry);
      file += make_block(level[j].value, level, j + 1, n, false);
      // The key passed up is that of the lower child, which the block itself does not store; the
      // level above needs it as the smallest key of the whole subtree.
      upper.push_back({level[j].key, next_block++});
      j += 1 + n;
    }
    level = std::move(upper);
  }
  const uint32_t root = level.front().value;
  // Offset 2 is where the placeholder was written, after the 16-bit block size. The root is known
  // only now because it is the last block made.
  for (int b = 0; b < 4; ++b) file[2 + b] = static_cast<char>((root >> (8 * b)) & 0xFF);
  return file;
}

// Makes all the outputs in memory from one pass over the entries, then sorts the keys and builds
// both indexes. Every index value is the offset of a record in `data`.
CompiledNodelist compile_nodelist(std::string_view text) {
  CompiledNodelist c;
  std::vector<ListedNode> nodes = parse_nodelist(text, c.counts);
  std::vector<ListedNode> sorted;
  std::vector<IndexKey> node_keys, sysop_keys;
  std::set<std::pair<int, int>> nets;
  std::set<std::vector<int>> addresses;
  for (const ListedNode& n : nodes) {
    // The first listing of an address is kept. A repeated one is dropped whole, so its sysop
    // reaches neither the sysop index nor the user list.
    if (!addresses.insert({n.zone, n.net, n.node, n.point}).second) {
      ++c.counts.skipped;
      continue;
    }
    // Taken before the record is appended, so it points at the record's first byte.
    const uint32_t offset = static_cast<uint32_t>(c.data.size());
    c.data += data_record(n);
    node_keys.push_back({node_key(n), offset});
    if (!n.sysop.empty()) {
      // Turned round first and cut afterwards, so a long name loses its first names rather than
      // its last name.
      std::string key = makeReverse(n.sysop);
      if (key.size() > kSysopKeyMax) key.resize(kSysopKeyMax);
      sysop_keys.push_back({std::move(key), offset});
    }
    if (n.flags & kFlagPoint) {
      ++c.counts.points;
    } else {
      ++c.counts.nodes;
      // Zone and region entries count as nets too: "Zone,2" adds the net 2:2. A set is needed
      // because many nodes share a net.
      nets.insert({n.zone, n.net});
    }
    // Each kept entry adds one element here and one to node_keys, so the same position in both
    // means the same node; the sort below relies on that.
    sorted.push_back(n);
  }
  c.counts.nets = static_cast<int>(nets.size());
  // Keys sort as the lookups compare them: the node keys by their numbers,
  // the sysop keys ignoring case; a name listed twice keeps its first node.
  std::vector<size_t> order(sorted.size());
  // Positions are sorted instead of the keys, because the order depends on the numbers in `sorted`
  // while the index needs the matching node_keys.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return node_key_less(sorted[a], sorted[b]); });
  std::vector<IndexKey> node_sorted;
  for (size_t i : order) node_sorted.push_back(node_keys[i]);
  // The sort must be stable: equal names stay in list order, and std::unique keeps the first of
  // each run.
  std::stable_sort(sysop_keys.begin(), sysop_keys.end(), sysop_key_less);
  sysop_keys.erase(std::unique(sysop_keys.begin(), sysop_keys.end(),
                               [](const IndexKey& a, const IndexKey& b) { return !sysop_key_less(a, b) && !sysop_key_less(b, a); }),
                   sysop_keys.end());
  c.node_index = build_index(node_sorted);
  c.sysop_index = build_index(sysop_keys);
  // Only `order` was rearranged, so `sorted` is still in list order here, and user_list keeps a
  // sysop's first listed node just as the sysop index does.
  c.user_list = user_list(sorted);
  return c;
}

int nodelist_compile(const std::string& nodelist, const std::string& outdir, std::FILE* out, std::FILE* err) {
  std::string text;
  if (!read_whole_file(nodelist, text)) {
    std::fprintf(err, "Cannot read nodelist %s: %s\n", nodelist.c_str(), std::strerror(errno));
    return 1;
  }
  const CompiledNodelist compiled = compile_nodelist(text);
  // Checked before the directory is made, so a list without nodes leaves nothing behind. Points
  // alone do not count as nodes.
  if (compiled.counts.nodes == 0) {
    std::fprintf(err, "No nodes found in %s; nothing written.\n", nodelist.c_str());
    return 1;
  }
  // EEXIST also comes back when the path is a plain file; that case is reported by the first write
  // below.
  if (::mkdir(outdir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(err, "Cannot create directory %s: %s\n", outdir.c_str(), std::strerror(errno));
    return 1;
  }
  // All files go under temporary names first: the old set stays whole until
  // the new one is complete.
  const std::string dir = outdir + "/";
  // The process number keeps two runs on the same directory from writing to each other's temporary
  // files.
  const std::string suffix = ".tmp" + std::to_string(::getpid());
  for (const OutputFile& f : kOutputs) {
    const std::string temp = dir + f.name + suffix;
    if (!write_new_file(temp, compiled.*f.bytes)) {
      // The message comes before the clean-up because std::remove may change errno. The clean-up
      // walks the whole table, and removing a file not yet made simply fails.
      std::fprintf(err, "Cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
      for (const OutputFile& g : kOutputs) std::remove((dir + g.name + suffix).c_str());
      return 1;
    }
  }
  // Starts only once every temporary file is written and synced. rename replaces an existing file
  // of that name in one step, so a reader opens either the old file or the new one.
  for (const OutputFile& f : kOutputs) {
    if (std::rename((dir + f.name + suffix).c_str(), (dir + f.name).c_str()) != 0) {
      std::fprintf(err, "Cannot rename %s%s to %s: %s\n", f.name, suffix.c_str(), f.name, std::strerror(errno));
      for (const OutputFile& g : kOutputs) std::remove((dir + g.name + suffix).c_str());
      return 1;
    }
  }
  const NodelistCounts& n = compiled.counts;
  std::fprintf(out, "%s: %d zones, %d nets, %d nodes, %d points written to %s\n", nodelist.c_str(), n.zones, n.nets,
               n.nodes, n.points, outdir.c_str());
  if (n.skipped) std::fprintf(out, "%d lines skipped (not understood, or an address listed twice)\n", n.skipped);
  return 0;
}

}  // namespace tumek
