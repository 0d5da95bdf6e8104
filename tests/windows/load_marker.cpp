// A DLL that only records that it was loaded. Copies of it under the names
// of system libraries, planted beside a launcher, show whether the launcher
// (or Windows on its behalf) loads a library from its own directory.
//
//   DROVANIX_LOAD_MARKER_LOG  file to which each load appends one line:
//                             "<this copy's full path>\t<program's full path>\n"
//
// Only kernel32 is used: the loader lock is held while DllMain runs.
#include <windows.h>

namespace {

void appendLine(const wchar_t* logPath, const wchar_t* library, const wchar_t* program) {
  const HANDLE log = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  char line[2 * 3 * MAX_PATH + 2];
  int length = WideCharToMultiByte(CP_UTF8, 0, library, -1, line, MAX_PATH * 3, nullptr, nullptr);
  if (length > 0) {
    line[length - 1] = '\t';
    const int more = WideCharToMultiByte(CP_UTF8, 0, program, -1, line + length, MAX_PATH * 3, nullptr, nullptr);
    if (more > 0) {
      length += more;
      line[length - 1] = '\n';
      DWORD written = 0;
      WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    }
  }
  CloseHandle(log);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t logPath[MAX_PATH];
  const DWORD logLength = GetEnvironmentVariableW(L"DROVANIX_LOAD_MARKER_LOG", logPath, MAX_PATH);
  if (logLength == 0 || logLength >= MAX_PATH) return TRUE;
  wchar_t library[MAX_PATH] = {};
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(self, library, MAX_PATH);
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  appendLine(logPath, library, program);
  return TRUE;
}
