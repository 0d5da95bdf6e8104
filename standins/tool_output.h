// What the tool stand-ins print, in the manner of the Windows tools.
#pragma once

#include <windows.h>

#include <string_view>

namespace standin {

// Writes `text` as UTF-8 to standard output.
void print(std::wstring_view text);

// Prints "[SC] <operation> FAILED <code>:" and the system's message for the
// code, and returns the code as the tool's exit status.
int reportFailure(std::wstring_view operation, DWORD code);

}  // namespace standin
