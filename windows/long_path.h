// Paths as the Windows file functions take them, whatever their length.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace drovanix::windows {

// `path` in UTF-16 for a file function. A path too long for the classic
// limit (a quick-support copy carries a 200-byte name) is made absolute and
// given the "\\?\" form, which lifts the limit; shorter paths go to the
// system exactly as written. A path holding a NUL fails as the error of
// `operation` on it.
Result<std::wstring> systemPath(std::string_view operation, std::string_view path);

}  // namespace drovanix::windows
