// File-name wildcard matching ("*" and "?"), case-sensitive.
#pragma once

#include <string_view>

namespace tumek {

// 1 when `text` matches `pattern`, else 0.
int patmat(std::string_view text, std::string_view pattern);

}  // namespace tumek
