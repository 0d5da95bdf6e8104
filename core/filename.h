// The RustDesk file name check shared by quick support and managed mode.
#pragma once

#include <string_view>

#include "core/error.h"

namespace drovanix {

inline constexpr std::string_view quickSupportPrefix = "rustdesk-qs-licensed-";
inline constexpr std::string_view managedPrefix = "rustdesk-licensed-";

// Success for a bare file name whose lower-cased form begins with the
// quick-support or managed prefix and ends with ".exe"; otherwise
// "configured RustDesk filename is invalid".
Error validateFilename(std::string_view name, bool quickSupport);

}  // namespace drovanix
