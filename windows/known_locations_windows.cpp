// Where the launcher's files are: its own image, the user's temporary
// directory and the machine's ProgramData.
#include <windows.h>

#include "windows/file_system_windows.h"
#include "windows/ole32.h"
#include "windows/procedure.h"
#include "windows/shell32.h"
#include "windows/system_error.h"
#include "windows/text.h"

namespace drovanix::windows {
namespace {

// FOLDERID_ProgramData, spelled out so that no GUID library is linked in.
constexpr GUID programDataFolderId = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (newer Windows) gives SYSTEM processes a directory of their
// own instead of the shared Windows\Temp; older systems only have the
// classic function.
GetTempPathFunction tempPathFunction() {
  static GetTempPathFunction function = nullptr;
  if (function == nullptr) {
    function = findProcedure<GetTempPathFunction>(GetModuleHandleW(L"kernel32.dll"),
                                                  "GetTempPath2W");
    if (function == nullptr) function = &GetTempPathW;
  }
  return function;
}

// "C:\Temp\" becomes "C:\Temp"; a drive root keeps its backslash.
std::wstring withoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') {
    path.pop_back();
  }
  return path;
}

}  // namespace

Result<std::string> WindowsFileSystem::executablePath() {
  // The path can exceed MAX_PATH; the buffer grows until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return systemError(GetLastError());
    if (length < size) {
      buffer.resize(length);
      return toUtf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::string> WindowsFileSystem::temporaryDirectory() {
  const GetTempPathFunction getTempPath = tempPathFunction();
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = getTempPath(size, buffer.data());
    if (length == 0) return systemError(GetLastError());
    if (length < size) {
      buffer.resize(length);
      return toUtf8(withoutTrailingSeparator(std::move(buffer)));
    }
    buffer.resize(length);
  }
}

Result<std::string> WindowsFileSystem::programDataDirectory() {
  const shell32::SHGetKnownFolderPathFunction getKnownFolderPath = shell32::getKnownFolderPath();
  if (getKnownFolderPath == nullptr) return systemError(GetLastError());
  PWSTR path = nullptr;
  const HRESULT result = getKnownFolderPath(programDataFolderId, 0, nullptr, &path);
  std::string utf8 = path != nullptr && SUCCEEDED(result) ? toUtf8(path) : std::string();
  // The path is the shell's to allocate and ours to free; without the
  // procedure to free it, the few bytes are left to the end of the process.
  if (const ole32::CoTaskMemFreeFunction taskMemFree = ole32::taskMemFree()) taskMemFree(path);
  if (FAILED(result)) return systemError(static_cast<DWORD>(result));
  return utf8;
}

}  // namespace drovanix::windows
