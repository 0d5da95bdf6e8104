// The Authenticode check of an open file by wintrust.dll's WinVerifyTrust.
// The library is loaded on first use and only from the system directory
// (system_library.h); a run that checks no signature never loads it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/result.h"

namespace drovanix::windows {

// WinVerifyTrust's status for the file open as `file` at `path`: 0 when its
// signature is valid. No user interface, no revocation check, nothing
// fetched from the network.
Result<std::uint32_t> verifyAuthenticode(HANDLE file, const std::string& path);

}  // namespace drovanix::windows
