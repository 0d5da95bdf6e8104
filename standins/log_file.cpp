#include "standins/log_file.h"

#include <windows.h>

#include "standins/process_facts.h"
#include "standins/wide_text.h"

namespace standin {
namespace {

bool writeAll(HANDLE file, std::string_view content) {
  DWORD written = 0;
  const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  return ok && written == content.size();
}

bool writeThroughHandle(const std::wstring& path, std::string_view content, DWORD access,
                        DWORD disposition) {
  HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = writeAll(file, content);
  CloseHandle(file);
  return ok;
}

}  // namespace

bool appendToFile(const std::wstring& path, std::string_view line) {
  // FILE_APPEND_DATA alone makes every write land at the current end, so
  // lines of processes that log at the same time do not overwrite each other.
  return writeThroughHandle(path, line, FILE_APPEND_DATA, OPEN_ALWAYS);
}

bool replaceFile(const std::wstring& path, std::string_view content) {
  return writeThroughHandle(path, content, GENERIC_WRITE, CREATE_ALWAYS);
}

std::string commandLineLogLine(const std::wstring& rawCommandLine,
                               const std::vector<std::wstring>& arguments) {
  std::string line = toUtf8(rawCommandLine);
  for (std::size_t i = 1; i < arguments.size(); ++i) line += '\t' + toUtf8(arguments[i]);
  return line + '\n';
}

void logCommandLineTo(const wchar_t* variable) {
  const auto path = environmentVariable(variable);
  if (!path || path->empty()) return;
  appendToFile(*path, commandLineLogLine(GetCommandLineW(), commandLineArguments()));
}

}  // namespace standin
