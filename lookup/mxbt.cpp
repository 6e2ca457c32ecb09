// The B-tree descent over an index file: from the root through index
// blocks to the one leaf that can hold the key.
#include "lookup/mxbt.h"

#include <fcntl.h>

#include <array>

#include "lookup/v7format.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

using namespace v7;

// A tree of 512-byte blocks holding even one key each would need more
// blocks than a 32-bit block number can count to get this deep; a longer
// path is a loop.
constexpr int kMaxDepth = 40;

struct Block {
  std::array<unsigned char, kBlockMax> bytes{};
  size_t size = 0;  // bytes actually in the file

  uint32_t lower() const { return get32(&bytes[0]); }
  int count() const { return static_cast<int16_t>(get16(&bytes[12])); }
};

// Reads block `n`; a short last block is taken as far as it goes.
bool read_block(int fd, uint32_t n, size_t block_size, Block& block) {
  const off_t at = static_cast<off_t>(static_cast<uint64_t>(n) * block_size);
  block.bytes.fill(0);
  block.size = read_at(fd, block.bytes.data(), block_size, at);
  return block.size >= kBlockHead;
}

// False when the block's entries would run past its end.
bool entries_fit(const Block& block, size_t entry_size) {
  const int count = block.count();
  return count >= 0 && kBlockHead + static_cast<size_t>(count) * entry_size <= block.size;
}

// The key of entry `i` of `entry_size` bytes; false when the entry or its
// key lies outside the block.
bool entry_key(const Block& block, int i, size_t entry_size, std::string_view& key) {
  const size_t at = kBlockHead + static_cast<size_t>(i) * entry_size;
  if (at + entry_size > block.size) return false;
  const size_t key_offset = get16(&block.bytes[at]);
  const size_t key_length = get16(&block.bytes[at + 2]);
  if (key_offset + key_length > block.size) return false;
  key = std::string_view(reinterpret_cast<const char*>(&block.bytes[key_offset]), key_length);
  return true;
}

uint32_t entry_value(const Block& block, int i, size_t entry_size) {
  return get32(&block.bytes[kBlockHead + static_cast<size_t>(i) * entry_size + entry_size - 4]);
}

// The child of an index block that can hold the key; false when malformed.
bool next_block(const Block& block, const MxbtCompare& compare, uint32_t& child) {
  if (!entries_fit(block, kIndexEntry)) return false;
  const int count = block.count();
  int i = 0;
  for (; i < count; ++i) {
    std::string_view key;
    if (!entry_key(block, i, kIndexEntry, key)) return false;
    if (compare(key) > 0) break;
  }
  child = i == 0 ? block.lower() : entry_value(block, i - 1, kIndexEntry);
  return true;
}

int64_t search_leaf(const Block& block, const MxbtCompare& compare) {
  if (!entries_fit(block, kLeafEntry)) return -1;
  const int count = block.count();
  for (int i = 0; i < count; ++i) {
    std::string_view key;
    if (!entry_key(block, i, kLeafEntry, key)) return -1;
    const int c = compare(key);
    if (c > 0) return -1;
    if (c == 0) return entry_value(block, i, kLeafEntry);
  }
  return -1;
}

}  // namespace

int64_t mxbtOneSearch(MxbtState& state, const std::string& index_path, const MxbtCompare& compare) {
  state.blocks_read = 0;
  UniqueFd fd(open_regular(index_path, O_RDONLY));
  if (!fd.valid()) return -1;
  unsigned char control[kControlSize];
  if (read_at(fd.get(), control, sizeof control, 0) != sizeof control) return -1;
  const size_t block_size = get16(control);
  if (block_size < kBlockHead || block_size > kBlockMax) return -1;
  uint32_t n = get32(control + 2);
  Block block;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (!read_block(fd.get(), n, block_size, block)) return -1;
    ++state.blocks_read;
    if (block.lower() == kLeafMark) {
      const int64_t offset = search_leaf(block, compare);
      return fd.reset() ? offset : -1;
    }
    if (!next_block(block, compare, n)) return -1;
  }
  return -1;
}

}  // namespace tumek
