// CoTaskMemFree from ole32.dll, loaded on first use from the system
// directory (system_library.h). Linked statically, ole32 would bring COM
// into every run: under Wine that alone doubles the start of a process, and
// only the installing modes need it, to free a known folder's path.
#pragma once

#include <windows.h>

namespace drovanix::windows::ole32 {

using CoTaskMemFreeFunction = void(WINAPI*)(LPVOID);

// Null when the library or the procedure cannot be had, with the reason in
// GetLastError().
CoTaskMemFreeFunction taskMemFree();

}  // namespace drovanix::windows::ole32
