/*
 * Builds small index files byte by byte and searches them with mxbtOneSearch, comparing keys
 * through compareSysop. control_block and block lay out the parts, and a file is these joined in
 * order, so a block's number is its place in the file. The tests go from a single leaf to a tree
 * of two levels and then to damaged files. Where the path matters, the number of blocks read is
 * checked as well as the offset found.
 */
#include "lookup/mxbt.h"

#include <gtest/gtest.h>

#include "lookup/lookup_test_support.h"
#include "lookup/vsevops.h"

namespace tumek {
namespace {

using namespace testing_support;

constexpr unsigned kSize = 128;  // block size of the hand-made files

// Padded to a full block because it takes the place of block 0; the first block of the tree is
// therefore number 1.
std::string control_block(unsigned block_size, uint32_t root) {
  std::string c = le16(block_size) + le32(root);
  c.resize(block_size, '\0');
  return c;
}

// In a leaf the value is the data offset returned for the key; in an index block it is the number
// of the child block.
struct Entry {
  std::string key;
  uint32_t value;
};

// A block written byte by byte: head, entries, keys after them.
std::string block(uint32_t lower, const std::vector<Entry>& entries, bool leaf, unsigned size = kSize) {
  // Index entries have four more bytes before the value. The search reads the value from an
  // entry's last four bytes, so it finds it in both kinds.
  const size_t entry_size = leaf ? 8 : 12;
  // The head is 16 bytes, with the count at byte 12. In a leaf the mark 0xFFFFFFFF takes the place
  // of the lower child.
  std::string b = le32(leaf ? 0xFFFFFFFFu : lower) + le32(0) + le32(0) + le16(entries.size()) + le16(0);
  // Keys follow the last entry: with two leaf entries the first key is at 16 + 2 * 8 = 32.
  size_t key_at = 16 + entries.size() * entry_size;
  for (const Entry& e : entries) {
    b += le16(key_at) + le16(e.key.size());
    if (!leaf) b += le32(0);
    b += le32(e.value);
    key_at += e.key.size();
  }
  for (const Entry& e : entries) b += e.key;
  b.resize(size, '\0');
  return b;
}

int64_t search(const std::string& path, const std::string& key, int* blocks = nullptr) {
  MxbtState state;
  const int64_t offset = mxbtOneSearch(state, path, [&](std::string_view entry) {
    // The entry goes first, so that a positive result means it sorts after the key, the sign at
    // which the search stops.
    return compareSysop(entry, key, entry.size());
  });
  if (blocks) *blocks = state.blocks_read;
  return offset;
}

TEST(MxbtOneSearch, RootLeafIsSearchedDirectly) {
  TempDir dir;
  const std::string path = dir.file("leaf.ndx");
  write_file(path, control_block(kSize, 1) + block(0, {{"Apple", 10}, {"Kiwi", 20}, {"Pear", 30}}, true));
  int blocks = 0;
  EXPECT_EQ(search(path, "apple", &blocks), 10);
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(search(path, "KIWI"), 20);
  EXPECT_EQ(search(path, "Pear"), 30);
  // "Banana" stops the scan at "Kiwi", which sorts after it, while "Zebra" runs through all the
  // entries.
  for (const char* absent : {"Aardvark", "Banana", "Zebra", ""}) EXPECT_EQ(search(path, absent), -1) << absent;
}

TEST(MxbtOneSearch, TwoLevelTreeDescendsToTheRightLeaf) {
  TempDir dir;
  const std::string path = dir.file("two.ndx");
  // Block 3 is the root: keys below "Mango" in block 1, from "Mango" on in 2.
  write_file(path, control_block(kSize, 3) + block(0, {{"Apple", 1}, {"Kiwi", 2}}, true) +
                       block(0, {{"Mango", 3}, {"Pear", 4}}, true) + block(1, {{"Mango", 2}}, false));
  // "Lime" sorts before "Mango" and goes to the lower child, where it is not found. "Mango" equals
  // the root's key and must go to block 2, because the search moves left only when an entry sorts
  // after the key.
  const std::pair<const char*, int64_t> cases[] = {
      {"Apple", 1}, {"kiwi", 2}, {"Mango", 3}, {"PEAR", 4}, {"Banana", -1}, {"Lime", -1}, {"Zucchini", -1},
  };
  for (const auto& [key, want] : cases) {
    int blocks = 0;
    EXPECT_EQ(search(path, key, &blocks), want) << key;
    EXPECT_EQ(blocks, 2) << key;
  }
}

TEST(MxbtOneSearch, MalformedIndexesFindNothingAndEnd) {
  TempDir dir;
  const std::string good_leaf = block(0, {{"Apple", 1}}, true);
  std::string key_outside = good_leaf;
  // The first entry starts at byte 16 with its key offset. 126 + 5 = 131 is past the 128 bytes of
  // the block.
  key_outside.replace(16, 2, le16(kSize - 2));  // key offset near the end, length 5
  std::string count_too_big = good_leaf;
  // 100 entries of 8 bytes would need 816 bytes with the head.
  count_too_big.replace(12, 2, le16(100));
  std::string negative_count = block(1, {}, false);
  // 0xFFFF is read as a signed count of -1.
  negative_count.replace(12, 2, le16(0xFFFF));
  // In the last case both the lower child and the entry lead back to block 1, so only the limit on
  // depth ends the search.
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"control block cut", le16(kSize)},
      {"block size over 512", control_block(1024, 1) + block(0, {{"Apple", 1}}, true, 1024)},
      {"block size 0", le16(0) + le32(1) + std::string(24, '\0') + good_leaf},
      {"root past the end", control_block(kSize, 7) + good_leaf},
      {"key outside its block", control_block(kSize, 1) + key_outside},
      {"entries outside their block", control_block(kSize, 1) + count_too_big},
      {"negative count", control_block(kSize, 1) + negative_count},
      {"index block pointing to itself", control_block(kSize, 1) + block(1, {{"Apple", 1}}, false)},
  };
  for (const auto& [what, bytes] : cases) {
    const std::string path = dir.file("bad.ndx");
    write_file(path, bytes);
    // "Apple" is the key stored in the good leaf, so the -1 comes from the damage and not from a
    // missing key.
    EXPECT_EQ(search(path, "Apple"), -1) << what;
  }
  EXPECT_EQ(search(dir.file("missing.ndx"), "Apple"), -1);
}

}  // namespace
}  // namespace tumek
