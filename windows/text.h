// UTF-8 (the core's texts) to UTF-16 (the Windows API's) and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drovanix::windows {

// Nothing when `utf8` holds a NUL: Windows would read the string only up to
// there, and a shortened path names a different file. Invalid UTF-8 becomes
// U+FFFD.
std::optional<std::wstring> toWide(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view wide);

}  // namespace drovanix::windows
