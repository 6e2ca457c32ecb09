#include "core/pathcase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace tumek {
namespace {

namespace fs = std::filesystem;

TEST(ExistingPathIgnoringCase, FindsOnlyWhatIsThereOnce) {
  const fs::path root = fs::temp_directory_path() / ("tumek-pathcase-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* d : {"Mail/Echo", "mail", "net/Areas", "Exact", "exact"}) fs::create_directories(root / d);
  const std::string r = root.string();
  struct Case {
    std::string written, used;
  } cases[] = {
      {r + "/Exact", r + "/Exact"},                 // exists as written, though "exact" does too
      {r + "/NET/areas", r + "/net/Areas"},         // every missing component found
      {r + "/net/./AREAS", r + "/net/./Areas"},
      {r + "/net/AREAS/new", r + "/net/AREAS/new"},  // a component nowhere: as written
      {r + "/MAIL", r + "/MAIL"},                    // "Mail" and "mail": no guessing
      {r + "/EXACT", r + "/EXACT"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(existing_path_ignoring_case(c.written), c.used) << c.written;
  fs::remove_all(root);
}

}  // namespace
}  // namespace tumek
