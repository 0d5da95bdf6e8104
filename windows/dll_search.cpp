#include "windows/dll_search.h"

#include <windows.h>

#include "windows/procedure.h"

namespace drovanix::windows {

void loadDllsOnlyFromSystemDirectory() {
  // Windows 7 without update KB2533623 lacks SetDefaultDllDirectories, so it
  // is looked up rather than imported. Without it the program's directory
  // stays in the search; the current directory leaves it either way.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories = findProcedure<SetDefaultDllDirectoriesFunction>(
      GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefaultDllDirectories != nullptr) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");
}

}  // namespace drovanix::windows
