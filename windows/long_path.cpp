#include "windows/long_path.h"

#include <windows.h>

#include "windows/system_error.h"
#include "windows/text.h"

namespace drovanix::windows {
namespace {

// CreateDirectoryW stops 12 characters short of MAX_PATH (room for an 8.3
// name inside); below that every file function takes the plain form.
constexpr std::size_t plainPathLimit = MAX_PATH - 12;

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";
constexpr std::wstring_view devicePrefix = L"\\\\.\\";
constexpr std::wstring_view uncPrefix = L"\\\\";
constexpr std::wstring_view extendedUncPrefix = L"\\\\?\\UNC\\";

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<std::wstring> systemPath(std::string_view operation, std::string_view path) {
  std::optional<std::wstring> wide = toWide(path);
  if (!wide) return fileError(operation, path, ERROR_INVALID_NAME);
  if (wide->size() < plainPathLimit || startsWith(*wide, extendedPrefix) ||
      startsWith(*wide, devicePrefix)) {
    return std::move(*wide);
  }

  // The "\\?\" form is taken literally by the system, so separators, "."
  // and ".." must be resolved first, as the plain form would have them.
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return fileError(operation, path, GetLastError());
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return fileError(operation, path, GetLastError());
  full.resize(length);

  if (startsWith(full, extendedPrefix) || startsWith(full, devicePrefix)) return full;
  if (startsWith(full, uncPrefix)) {
    return std::wstring(extendedUncPrefix) + full.substr(uncPrefix.size());
  }
  return std::wstring(extendedPrefix) + full;
}

}  // namespace drovanix::windows
