/*
 * Exercises the checked allocators directly and the fatal paths as death tests. Those run their
 * statement in a child process, so the exit and the hook registered there do not touch the test
 * program itself.
 */
#include "core/memextra.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace tumek {
namespace {

TEST(Xrealloc, AbsentBlockAllocatesZeroSizeFrees) {
  void* p = xrealloc(nullptr, 16);
  ASSERT_NE(p, nullptr);
  // Writing all 16 bytes lets a memory checker notice a block that is too short.
  std::memset(p, 1, 16);
  p = xrealloc(p, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(xrealloc(p, 0), nullptr);
  char* s = xstrdup("abc");
  EXPECT_STREQ(s, "abc");
  xfree(s);
}

TEST(OutOfMemory, Texts) {
  EXPECT_EQ(alloc_failure_text(300),
            "*** Memory allocation failure (out of memory)\n*** Needed 300 (12Ch) bytes.\n");
  EXPECT_EQ(realloc_failure_text(16), "*** Memory reallocation failure (out of memory)\n*** Needed 16 (10h) bytes.\n");
}

// EXPECT_EXIT matches its pattern against stderr only, so the hook prints there. The view need not
// end in a zero byte, hence the explicit length.
void hook_to_stderr(std::string_view message) {
  std::fprintf(stderr, "shutdown:%.*s", static_cast<int>(message.size()), message.data());
}

TEST(OutOfMemoryDeathTest, FreeingNullEndsThroughHookWithStatusZero) {
  EXPECT_EXIT(
      {
        set_shutdown_hook(&hook_to_stderr);
        xfree(nullptr);
      },
      ::testing::ExitedWithCode(0), "shutdown:\\*\\*\\* Memory deallocation failure \\(attempted to free null pointer\\)");
}

TEST(OutOfMemoryDeathTest, FailingNewEndsThroughHook) {
  EXPECT_EXIT(
      {
        set_shutdown_hook(&hook_to_stderr);
        install_new_handler();
        // Calling the handler directly: a real exhaustion is not reproducible
        // under the sanitizers' allocator.
        std::get_new_handler()();
      },
      ::testing::ExitedWithCode(0), "shutdown:\\*\\*\\* Memory allocation failure \\(out of memory\\)");
}

}  // namespace
}  // namespace tumek
