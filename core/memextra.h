// Checked allocation and the road from "out of memory" (or any other fatal
// condition found in a lower layer) to the program's orderly end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tumek {

// The orderly end that the application registers (it restores the terminal,
// saves the open area and writes the echotoss log, then prints `message`).
// Lower layers reach it through fatal_shutdown.
using ShutdownHook = void (*)(std::string_view message);
void set_shutdown_hook(ShutdownHook hook);

// Runs the registered shut-down with `message` (or prints the message when
// none is registered) and ends the program with status 0.
[[noreturn]] void fatal_shutdown(std::string_view message);

// The out-of-memory texts, with the size in decimal and hexadecimal.
std::string alloc_failure_text(size_t size);
std::string realloc_failure_text(size_t size);
extern const char kFreeNullText[];

// Allocation that never returns failure: it ends the program instead.
void* xmalloc(size_t size);
void* xcalloc(size_t count, size_t size);
// Absent block: as xmalloc. Size 0: frees and returns nullptr.
void* xrealloc(void* block, size_t size);
char* xstrdup(std::string_view text);
// Freeing nullptr is a fatal error.
void xfree(void* block);

// Makes a failing operator new take the same road (std::set_new_handler).
void install_new_handler();

}  // namespace tumek
