#include "windows/shell32.h"

#include <string>

#include "windows/procedure.h"

namespace drovanix::windows::shell32 {
namespace {

// Windows 7 without update KB2533623 rejects the search flag as an invalid
// parameter; the full path into the system directory is equally safe there.
HMODULE loadFromSystemDirectoryByPath() {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(directory, length) + L"\\shell32.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE library() {
  static HMODULE module = nullptr;
  if (module == nullptr) {
    module = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
      module = loadFromSystemDirectoryByPath();
    }
  }
  return module;
}

template <class Function>
Function cachedProcedure(Function& cache, const char* name) {
  if (cache == nullptr) cache = findProcedure<Function>(library(), name);
  return cache;
}

}  // namespace

IsUserAnAdminFunction isUserAnAdmin() {
  static IsUserAnAdminFunction procedure = nullptr;
  return cachedProcedure(procedure, "IsUserAnAdmin");
}

ShellExecuteWFunction shellExecute() {
  static ShellExecuteWFunction procedure = nullptr;
  return cachedProcedure(procedure, "ShellExecuteW");
}

SHGetKnownFolderPathFunction getKnownFolderPath() {
  static SHGetKnownFolderPathFunction procedure = nullptr;
  return cachedProcedure(procedure, "SHGetKnownFolderPath");
}

}  // namespace drovanix::windows::shell32
