// The few Unicode operations the launcher needs, on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace drovanix {

// Each character mapped by the simple Unicode lower-case mapping
// (UnicodeData.txt); invalid UTF-8 bytes become U+FFFD.
std::string toLowerSimple(std::string_view utf8);

// True when both texts are equal under simple Unicode case folding
// (CaseFolding.txt, statuses C and S).
bool equalFoldSimple(std::string_view a, std::string_view b);

}  // namespace drovanix
