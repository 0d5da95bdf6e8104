// Windows error codes as the error values of the core.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/error.h"

namespace drovanix::windows {

// The system's message for `code`, in U.S. English where the system has it,
// without the trailing line break.
std::string systemMessage(DWORD code);

// notFound and alreadyExists for the codes that mean them, otherwise other.
ErrorKind errorKindOf(DWORD code);

// An error whose text is the system's message for `code`.
Error systemError(DWORD code);

// "<operation> <path>: <system message>", the form of every file error.
Error fileError(std::string_view operation, std::string_view path, DWORD code);

}  // namespace drovanix::windows
