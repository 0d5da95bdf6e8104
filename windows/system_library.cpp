#include "windows/system_library.h"

#include <string>

namespace drovanix::windows {
namespace {

// Windows 7 without update KB2533623 rejects the search flag as an invalid
// parameter; the full path into the system directory is equally safe there.
HMODULE loadFromSystemDirectoryByPath(const wchar_t* name) {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(directory, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

HMODULE loadSystemLibrary(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    module = loadFromSystemDirectoryByPath(name);
  }
  return module;
}

}  // namespace drovanix::windows
