// The procedures of shell32.dll. The library is loaded on first use and only
// from the system directory (system_library.h); a quick-support run never
// loads it at all. Each procedure is looked up on its first call
// and kept for the life of the process; nothing is released.
#pragma once

#include <windows.h>

namespace drovanix::windows::shell32 {

using IsUserAnAdminFunction = BOOL(WINAPI*)();
using ShellExecuteWFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
using SHGetKnownFolderPathFunction = HRESULT(WINAPI*)(REFGUID, DWORD, HANDLE, PWSTR*);

// Each is null when the library or the procedure cannot be had, with the
// reason in GetLastError().
IsUserAnAdminFunction isUserAnAdmin();
ShellExecuteWFunction shellExecute();
SHGetKnownFolderPathFunction getKnownFolderPath();

}  // namespace drovanix::windows::shell32
