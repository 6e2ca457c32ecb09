// The nodelist compiler: a raw FidoNet nodelist (the distributed text
// format) into the Version 7 files the lookups read, and a sorted user
// list of the sysops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

// The files written into the output directory.
constexpr const char kNodeIndexName[] = "nodex.ndx";
constexpr const char kNodeDataName[] = "nodex.dat";
constexpr const char kSysopIndexName[] = "sysop.ndx";
constexpr const char kUserListName[] = "fidouser.lst";

// One listed system. A point has its boss's zone, net and node.
struct ListedNode {
  int zone = 0, net = 0, node = 0, point = 0;
  int hub = 0;  // the node's hub in its net, 0 when none
  uint16_t flags = 0;
  std::string system, location, sysop, phone;
};

struct NodelistCounts {
  int zones = 0, nets = 0, nodes = 0, points = 0;
  int skipped = 0;  // lines not understood, and addresses listed twice
};

// The listed systems of a nodelist text, in list order: CRLF or LF lines,
// the text ends at a ^Z, ";" lines are comments, underscores are blanks.
std::vector<ListedNode> parse_nodelist(std::string_view text, NodelistCounts& counts);

// An index file over keys sorted as the lookups compare them, each with its
// value (a data-file offset): 512-byte blocks, leaves first, root last.
struct IndexKey {
  std::string key;
  uint32_t value = 0;
};
std::string build_index(const std::vector<IndexKey>& sorted_keys);

// Packs a text into the 40-character alphabet, upper case; a character
// outside it becomes a blank.
std::string pack_text(std::string_view text);

struct CompiledNodelist {
  std::string node_index, sysop_index, data, user_list;
  NodelistCounts counts;
};
CompiledNodelist compile_nodelist(std::string_view text);

// The -nc mode: compiles `nodelist` into `outdir`, writing every file under
// a temporary name first. Messages go to `out` and `err`; gives the exit
// status (0 on success).
int nodelist_compile(const std::string& nodelist, const std::string& outdir, std::FILE* out, std::FILE* err);

}  // namespace tumek
