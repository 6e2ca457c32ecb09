// Finding a directory or file that area files name in another case than it
// has on disk (they come from systems whose file names ignore case).
#pragma once

#include <string>
#include <string_view>

namespace tumek {

// `path` as written when it exists. Otherwise each missing component is
// looked up ignoring case in the directory before it; when every one is
// found that way, exactly once, the path as found is returned, else `path`
// as written. Nothing is created.
std::string existing_path_ignoring_case(std::string_view path);

}  // namespace tumek
