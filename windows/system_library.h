// Libraries loaded at run time, only when a run needs them, and only from
// the system directory, so that a planted copy beside the launcher (in a
// downloads folder, say) is never loaded into the process.
#pragma once

#include <windows.h>

namespace drovanix::windows {

// The system directory's `name` ("shell32.dll"), loaded; null on failure,
// with the reason in GetLastError(). Nothing is released.
HMODULE loadSystemLibrary(const wchar_t* name);

}  // namespace drovanix::windows
