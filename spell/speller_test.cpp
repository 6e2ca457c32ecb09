#include "spell/speller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "spell/dictionaries.h"

namespace tumek {
namespace {

// A dictionary in KOI8-R written here: words cross the seam in UTF-8 and
// reach Hunspell in the dictionary's own encoding.
class Koi8Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tumek-spell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "ru_XX.aff", std::ios::binary) << "SET KOI8-R\nTRY \xcf\xd2\xc1\xcd\n";
    // "мама", "рама" in KOI8-R.
    std::ofstream(dir_ / "ru_XX.dic", std::ios::binary) << "2\n\xcd\xc1\xcd\xc1\n\xd2\xc1\xcd\xc1\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Koi8Dictionary, WordsAreConvertedAtTheBoundary) {
  auto speller = OpenHunspell((dir_ / "ru_XX").string());
  ASSERT_NE(speller, nullptr);
  EXPECT_TRUE(speller->Known("\u043c\u0430\u043c\u0430"));
  EXPECT_FALSE(speller->Known("\u043c\u0430\u043c\u044b"));
  // Not in KOI8-R at all: unknown, not a conversion fault.
  EXPECT_FALSE(speller->Known("\u00fcber"));
  const auto s = speller->Suggest("\u043c\u0430\u043c\u043e");
  EXPECT_NE(std::find(s.begin(), s.end(), "\u043c\u0430\u043c\u0430"), s.end());
  speller->Accept("\u043c\u0430\u043c\u044b");
  EXPECT_TRUE(speller->Known("\u043c\u0430\u043c\u044b"));
}

TEST_F(Koi8Dictionary, MissingFilesGiveNoSpeller) {
  EXPECT_EQ(OpenHunspell((dir_ / "none").string()), nullptr);
  std::filesystem::remove(dir_ / "ru_XX.dic");
  EXPECT_EQ(OpenHunspell((dir_ / "ru_XX").string()), nullptr);
  EXPECT_EQ(FindDictionary((dir_ / "ru_XX").string()), std::nullopt);
}

}  // namespace
}  // namespace tumek
