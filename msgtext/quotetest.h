// The quote-line test that marks quoted lines while a message is read.
#pragma once

#include <string_view>

namespace tumek {

// 1 when the first '>' lies among the first 13 characters and only letters,
// digits, blanks, '-', ':', '@', '/' and '.' stand before it (initials, a
// name or a node address such as 2:250/100.7); else 0.
int is_quote(std::string_view text);

}  // namespace tumek
