/*
 * Runs real programs to check the returned status; the second case proves that a blank and a
 * semicolon arrive inside one argument.
 */
#include "core/childproc.h"

#include <gtest/gtest.h>

namespace tumek {
namespace {

TEST(RunAndWait, ExitStatusOfTheProgram) {
  EXPECT_EQ(run_and_wait({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(run_and_wait({"/bin/sh", "-c", "[ \"$1\" = 'a b;c' ]", "sh", "a b;c"}), 0);
  EXPECT_EQ(run_and_wait({"/nonexistent/program"}), 127);
  EXPECT_EQ(run_and_wait({"/bin/sh", "-c", "kill -TERM $$"}), -1);
  EXPECT_EQ(run_and_wait({}), -1);
}

}  // namespace
}  // namespace tumek
