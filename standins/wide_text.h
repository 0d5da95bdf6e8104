// Conversions between the UTF-16 of the Windows API and the UTF-8 that the
// stand-ins write to their logs.
#pragma once

#include <string>
#include <string_view>

namespace standin {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// Letter case ignored for ASCII only, as the Windows tools treat option names.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace standin
