// The case-insensitive matcher over arbitrary bytes: the first byte says
// how long the pattern is, the rest is pattern then text. Whatever the
// bytes, the matcher finds exactly what a plain walk over the folded
// characters finds, the stored pattern finds the same, and every text is
// the same as itself ignoring case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bmg.h"
#include "core/utf8.h"

namespace {

// The text's characters, folded, with the byte each begins at; a byte that
// is not UTF-8 is kept apart from every character.
struct Folded {
  std::vector<uint32_t> keys;
  std::vector<size_t> at;
};

Folded fold(std::string_view s) {
  Folded f;
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    const char32_t ch = tumek::NextChar(s, &pos);
    const bool raw = pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80;
    f.keys.push_back(raw ? 0x80000000u | static_cast<unsigned char>(s[start]) : tumek::fold_case(ch));
    f.at.push_back(start);
  }
  return f;
}

std::optional<size_t> walk(std::string_view text, std::string_view pattern) {
  const Folded t = fold(text), p = fold(pattern);
  if (p.keys.empty()) return 0;
  for (size_t i = 0; i + p.keys.size() <= t.keys.size(); ++i) {
    bool same = true;
    for (size_t j = 0; same && j < p.keys.size(); ++j) same = t.keys[i + j] == p.keys[j];
    if (same) return t.at[i];
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = std::min<size_t>(data[0] % 16, in.size());
  const std::string_view pattern = in.substr(0, split), text = in.substr(split);
  const std::optional<size_t> found = tumek::bmg_find(text, pattern);
  if (found != walk(text, pattern)) std::abort();
  tumek::bmg_setsearch(pattern);
  if (tumek::bmg_search(text) != found) std::abort();
  if (!tumek::same_ignoring_case(text, text) || !tumek::same_ignoring_case(pattern, pattern)) std::abort();
  return 0;
}
