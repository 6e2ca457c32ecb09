/*
 * Checks path arithmetic alone: help_file_beside strips two trailing components and appends
 * share/tumek/tumek.hlp, so none of these files need exist, and a path with fewer than two slashes
 * yields nullopt.
 */
#include "app/installed_files.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

TEST(InstalledFiles, HelpFileBesideTheProgramsBinDirectory) {
  struct Case {
    const char* program;
    std::optional<std::string> help;
  } cases[] = {
      {"/usr/local/bin/tumek", "/usr/local/share/tumek/tumek.hlp"},
      {"/home/me/.local/bin/tumek", "/home/me/.local/share/tumek/tumek.hlp"},
      {"/bin/tumek", "/share/tumek/tumek.hlp"},
      {"build/release/app/tumek", "build/release/share/tumek/tumek.hlp"},
      {"bin/tumek", std::nullopt},
      {"tumek", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(help_file_beside(c.program), c.help) << c.program;
}

}  // namespace
}  // namespace tumek
