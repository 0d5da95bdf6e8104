// Base64 in the URL-safe alphabet without padding (RFC 4648, section 5).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace drovanix {

std::string encodeBase64Url(ByteView data);

// Carriage returns and line feeds are skipped; "=" or any other character
// outside the alphabet fails. Unused low bits of the last character are not
// checked.
std::optional<Bytes> decodeBase64Url(std::string_view text);

}  // namespace drovanix
