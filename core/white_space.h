// Trimming of Unicode white space, as saved nonces and tool output need it.
#pragma once

#include <string_view>

namespace drovanix {

// True for the characters Unicode gives the White_Space property: tab, line
// feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0 and
// the separators of category Z.
bool isUnicodeWhiteSpace(char32_t c);

// `text` without leading and trailing white space. Bytes that are not valid
// UTF-8 are never white space.
std::string_view trimWhiteSpace(std::string_view text);

}  // namespace drovanix
