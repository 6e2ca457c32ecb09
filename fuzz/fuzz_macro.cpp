// Fuzzes the keyboard macro parser and the key binding line parser.
#include <cstdint>
#include <string_view>

#include "config/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto codes = parse_macro(text);
  if (!codes || codes->size() > size) __builtin_trap();
  for (int32_t c : *codes)
    if (c <= 0 || c > 0xFFFF) __builtin_trap();  // every code is a key the player can index
  if (auto b = parse_key_binding(KeyTable::reader, text))
    if (b->key < 1 || b->key > 0xFFFF) __builtin_trap();
  return 0;
}
