// Windows paths, as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace drovanix {

// Joins with a backslash and cleans the result: no doubled separators (a
// leading "\\" of a UNC path excepted), no "." elements, ".." resolved
// lexically, forward slashes turned into backslashes.
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace drovanix
