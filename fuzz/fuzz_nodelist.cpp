// Fuzzes the nodelist compiler over arbitrary text, and the lookups over
// the files it writes: every listed node must be found again.
#include <cstdint>
#include <string_view>

#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "lookup/nodecomp.h"
#include "lookup/vsevops.h"

// Compiles the input as a nodelist, writes the three resulting files to a scratch directory and
// points the lookup settings there. The same text is then parsed again, and v7lookupnode has to
// find each listed address through those files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string& dir = fuzz_support::scratch_dir("nodelist");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CompiledNodelist c = compile_nodelist(text);
  // The table holds pointers into c, so c has to outlive the loop that writes the files.
  const std::pair<const char*, const std::string*> files[] = {
      {kNodeIndexName, &c.node_index}, {kNodeDataName, &c.data}, {kSysopIndexName, &c.sysop_index}};
  for (const auto& [name, bytes] : files)
    fuzz_support::write_file(dir + "/" + name, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  string_vars.nodepath = dir;
  string_vars.nodelist_base = "nodex";
  string_vars.nodelist_sysop = kSysopIndexName;
  NodelistCounts counts;
  for (const ListedNode& n : parse_nodelist(text, counts)) {
    NetAddress a;
    a.zone = n.zone, a.net = n.net, a.node = n.node, a.point = n.point;
    if (!v7lookupnode(a)) __builtin_trap();
    // The result is ignored: a sysop lookup only has to finish without crashing.
    if (!n.sysop.empty()) v7lookup(n.sysop);
  }
  return 0;
}
