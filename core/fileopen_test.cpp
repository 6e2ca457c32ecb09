/*
 * Walks fileopen through a missing preferred file, a present one and no file at all, inside a
 * scratch directory.
 */
#include "core/fileopen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace tumek {
namespace {

TEST(Fileopen, PreferredThenDefault) {
  // The process id keeps parallel runs out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("tumek-fileopen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string def = (dir / "default.txt").string();
  const std::string pref = (dir / "preferred.txt").string();
  // The temporary stream closes at the semicolon, so the text is on file before fileopen reads it.
  std::ofstream(def) << "default";
  std::string used;
  EXPECT_TRUE(fileopen(def, pref, &used).is_open());  // preferred missing
  EXPECT_EQ(used, def);
  std::ofstream(pref) << "preferred";
  std::string word;
  fileopen(def, pref, &used) >> word;
  EXPECT_EQ(word, "preferred");
  EXPECT_EQ(used, pref);
  EXPECT_FALSE(fileopen((dir / "none").string(), std::nullopt).is_open());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tumek
