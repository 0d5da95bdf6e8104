// Locking state files and directories down to LocalSystem and Administrators,
// refusing links, hard-linked files and anything that is not a disk object.
#pragma once

#include <string>

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

inline constexpr const char* directoryRule = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
inline constexpr const char* fileRule = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";

Error secureStateObject(Platform& platform, const std::string& path, bool recursive);
Error secureStateTree(Platform& platform, const std::string& path);
Error secureStateDirectory(Platform& platform, const std::string& path);

}  // namespace drovanix
