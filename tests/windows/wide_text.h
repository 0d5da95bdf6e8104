// UTF-8 (the core's texts) to and from UTF-16 (the Windows API's).
#pragma once

#include <string>
#include <string_view>

namespace drovanix::wintest {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace drovanix::wintest
