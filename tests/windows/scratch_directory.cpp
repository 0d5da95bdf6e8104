#include "tests/windows/scratch_directory.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace drovanix::wintest {
namespace {

// The \\?\ form lifts the 260-character limit of the file functions.
std::wstring extendedLength(const std::wstring& path) {
  if (path.rfind(L"\\\\", 0) == 0) return path;
  return L"\\\\?\\" + path;
}

std::wstring temporaryDirectory() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring path(buffer, length);
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  static std::atomic<unsigned> counter{0};
  const std::wstring base = temporaryDirectory() + L"\\drovanix-wintest-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(GetTickCount64()) + L"-";
  do {
    path_ = base + std::to_wstring(++counter);
  } while (!makeDirectory(path_));
}

ScratchDirectory::~ScratchDirectory() { removeTree(path_); }

bool makeDirectory(const std::wstring& path) {
  return CreateDirectoryW(extendedLength(path).c_str(), nullptr) != 0;
}

std::vector<std::wstring> directoryEntries(const std::wstring& path) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(extendedLength(path + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

void removeTree(const std::wstring& path) {
  const std::wstring extended = extendedLength(path);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(extended.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    for (const std::wstring& name : directoryEntries(path)) removeTree(path + L"\\" + name);
    RemoveDirectoryW(extended.c_str());
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(extended.c_str());
  } else {
    DeleteFileW(extended.c_str());
  }
}

bool fileExists(const std::wstring& path) {
  return GetFileAttributesW(extendedLength(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readWholeFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(extendedLength(path)), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool writeWholeFile(const std::wstring& path, const std::string& content) {
  std::ofstream file(std::filesystem::path(extendedLength(path)), std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(file);
}

}  // namespace drovanix::wintest
