// Reads kept while a file's stamp says it is unchanged: a changed file, a
// file changed lately (whose stamp may not show the next change), another
// key and a file gone are all read afresh.
#include "msgbase/readwindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tumek {
namespace {

namespace fs = std::filesystem;

class StampedReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tumek-stamped-" + std::to_string(getpid()));
    fs::create_directories(dir);
    path = (dir / "base.hdr").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& bytes, std::chrono::seconds age) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }
  // The first four bytes, counting the reads that reach the file.
  std::optional<std::string> first4(std::string_view key = "") {
    return kept.get(path, key, [&](int fd) -> std::optional<std::string> {
      ++reads;
      std::string b(4, '\0');
      if (::pread(fd, b.data(), b.size(), 0) != 4) return std::nullopt;
      return b;
    });
  }

  fs::path dir;
  std::string path;
  StampedReads kept;
  int reads = 0;
};

TEST_F(StampedReadsTest, TrustedOnlyWhileTheStampHolds) {
  write("AAAA", std::chrono::hours(1));
  EXPECT_EQ(first4(), "AAAA");
  EXPECT_EQ(first4(), "AAAA");
  EXPECT_EQ(reads, 1);

  // Another key (what the caller wants of the file) is read afresh.
  EXPECT_EQ(first4("other"), "AAAA");
  EXPECT_EQ(reads, 2);

  // Changed in place, same size, an older time than now but not the same.
  write("BBBB", std::chrono::minutes(30));
  EXPECT_EQ(first4("other"), "BBBB");
  EXPECT_EQ(reads, 3);

  // Changed just now: never trusted, however often it is asked for.
  write("CCCC", std::chrono::seconds(0));
  EXPECT_EQ(first4("other"), "CCCC");
  EXPECT_EQ(first4("other"), "CCCC");
  EXPECT_EQ(reads, 5);

  // Gone, then a shorter file the read refuses: nothing is given.
  fs::remove(path);
  EXPECT_EQ(first4("other"), std::nullopt);
  write("DD", std::chrono::hours(1));
  EXPECT_EQ(first4("other"), std::nullopt);
}

}  // namespace
}  // namespace tumek
