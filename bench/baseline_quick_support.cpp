// The least a quick-support run has to do, as the yardstick for the
// launcher's own run: write the client, embedded exactly as the launcher
// embeds it (an RCDATA resource), into a new directory in the temporary
// directory, start it there with its standard streams on the null device,
// wait for it and remove the directory. No configuration, no checks.
//
//   baseline-quick-support.exe <file name>
#include <windows.h>

#include <string>

#include "bench/owned_handle.h"

namespace {

constexpr int clientResource = 1;

bool writeClient(const std::wstring& path) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(clientResource), MAKEINTRESOURCEW(10));
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const auto* bytes = static_cast<const char*>(loaded ? LockResource(loaded) : nullptr);
  if (bytes == nullptr) return false;
  DWORD left = SizeofResource(nullptr, resource);
  bench::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes, left, &written, nullptr)) return false;
    bytes += written;
    left -= written;
  }
  return true;
}

// A new directory "baseline-quick-support-<n>" in the temporary directory.
std::wstring createRunDirectory() {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) return {};
  for (DWORD attempt = GetTickCount(); ; ++attempt) {
    std::wstring directory = temporary + std::wstring(L"baseline-quick-support-") + std::to_wstring(attempt);
    if (CreateDirectoryW(directory.c_str(), nullptr)) return directory;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
}

DWORD runClient(const std::wstring& program, const std::wstring& directory) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  bench::OwnedHandle nullDevice(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                            OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nullDevice.get();
  std::wstring commandLine = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.c_str(), &startup, &process)) {
    return GetLastError();
  }
  bench::OwnedHandle processHandle(process.hProcess);
  bench::OwnedHandle threadHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR fileName, int) {
  const std::wstring directory = createRunDirectory();
  if (directory.empty()) return 2;
  const std::wstring program = directory + L"\\" + fileName;
  const DWORD status = writeClient(program) ? runClient(program, directory) : 3;
  DeleteFileW(program.c_str());
  RemoveDirectoryW(directory.c_str());
  return static_cast<int>(status);
}
