// Opening a file under a preferred name with a fallback name.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace tumek {

// Opens `preferred` for reading when it is given and opens, otherwise
// `default_name`. `used` receives the name that opened. The stream is not
// open when neither could be opened.
std::ifstream fileopen(std::string_view default_name, std::optional<std::string_view> preferred,
                       std::string* used = nullptr);

}  // namespace tumek
