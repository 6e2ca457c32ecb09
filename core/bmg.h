// Case-insensitive substring search used by searching and by area groups.
#pragma once

#include <optional>
#include <string_view>

namespace tumek {

// Position of the first occurrence of `pattern` in `text` ignoring case, or
// absent; a pattern longer than the text is never found.
std::optional<size_t> bmg_find(std::string_view text, std::string_view pattern);

// The searches keep one pattern: bmg_setsearch replaces it and bmg_search
// looks for it in `text`.
void bmg_setsearch(std::string_view pattern);
std::optional<size_t> bmg_search(std::string_view text);

}  // namespace tumek
