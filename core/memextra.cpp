// Checked allocation. Running out of memory is not recoverable for a mail
// reader in the middle of an edit, but it must still save the last-read
// positions and restore the terminal, hence the shut-down hook.
#include "core/memextra.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tumek {

namespace {

ShutdownHook shutdown_hook = nullptr;

std::string size_text(const char* what, size_t size) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "*** Memory %s failure (out of memory)\n*** Needed %zu (%zXh) bytes.\n", what,
                size, size);
  return buf;
}

void on_new_failure() {
  // The size asked for is not known here; the first line still tells why.
  std::set_new_handler(nullptr);
  fatal_shutdown("*** Memory allocation failure (out of memory)\n");
}

}  // namespace

const char kFreeNullText[] = "*** Memory deallocation failure (attempted to free null pointer)\n";

void set_shutdown_hook(ShutdownHook hook) { shutdown_hook = hook; }

void fatal_shutdown(std::string_view message) {
  ShutdownHook hook = shutdown_hook;
  shutdown_hook = nullptr;  // a failure inside the shut-down must not loop
  if (hook) {
    hook(message);
  } else {
    std::fputc('\n', stdout);
    std::fwrite(message.data(), 1, message.size(), stdout);
  }
  std::fflush(stdout);
  std::exit(0);
}

std::string alloc_failure_text(size_t size) { return size_text("allocation", size); }
std::string realloc_failure_text(size_t size) { return size_text("reallocation", size); }

void* xmalloc(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) fatal_shutdown(alloc_failure_text(size));
  return p;
}

void* xcalloc(size_t count, size_t size) {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) fatal_shutdown(alloc_failure_text(SIZE_MAX));
  void* p = std::calloc(total == 0 ? 1 : total, 1);
  if (!p) fatal_shutdown(alloc_failure_text(total));
  return p;
}

void* xrealloc(void* block, size_t size) {
  if (!block) return xmalloc(size);
  if (size == 0) {
    xfree(block);
    return nullptr;
  }
  void* p = std::realloc(block, size);
  if (!p) fatal_shutdown(realloc_failure_text(size));
  return p;
}

char* xstrdup(std::string_view text) {
  char* p = static_cast<char*>(xmalloc(text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}

void xfree(void* block) {
  if (!block) fatal_shutdown(kFreeNullText);
  std::free(block);
}

void install_new_handler() { std::set_new_handler(on_new_failure); }

}  // namespace tumek
