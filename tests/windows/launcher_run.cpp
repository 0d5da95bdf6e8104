#include "tests/windows/launcher_run.h"

#include <cwctype>
#include <stdexcept>

#include "core/trailer.h"
#include "tests/windows/test_programs.h"
#include "tests/windows/wide_text.h"
#include "windows/unique_handle.h"

namespace drovanix::wintest {
namespace {

// A program that hangs must fail the test, not the whole test run.
constexpr DWORD programTimeoutMs = 120'000;

std::wstring upperCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// The test's environment with `overrides` in place of variables of the same
// name (compared without regard to case, as Windows does), as a block for
// CreateProcessW.
std::wstring environmentBlock(const std::map<std::wstring, std::wstring>& overrides) {
  std::map<std::wstring, std::wstring> byUpperName;
  for (const auto& [name, value] : overrides) byUpperName[upperCase(name)] = name + L"=" + value;

  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // Entries such as "=C:=C:\dir" start with "=", which is no separator.
    const std::size_t equals = text.find(L'=', 1);
    if (byUpperName.count(upperCase(text.substr(0, equals))) == 0) block += text + L'\0';
  }
  FreeEnvironmentStringsW(current);
  for (const auto& entry : byUpperName) block += entry.second + L'\0';
  return block + L'\0';
}

}  // namespace

DWORD runProgram(const std::wstring& program, const std::map<std::wstring, std::wstring>& environment,
                 bool inheritHandles) {
  std::wstring commandLine = L"\"" + program + L"\"";
  std::wstring block = environmentBlock(environment);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + narrow(program) + ": error " + std::to_string(GetLastError()));
  }
  const windows::UniqueKernelHandle processHandle(process.hProcess);
  const windows::UniqueKernelHandle threadHandle(process.hThread);
  if (WaitForSingleObject(processHandle.get(), programTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(processHandle.get(), 1);
    throw std::runtime_error(narrow(program) + " did not end in time");
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(processHandle.get(), &exitCode);
  return exitCode;
}

LauncherSandbox::LauncherSandbox(const Bytes& configuration)
    : launcher_(scratch_.path() + L"\\" + launcherFileName),
      temporaryDirectory_(scratch_.path() + L"\\temp") {
  const std::string image = readWholeFile(launcherProgram());
  if (image.empty()) throw std::runtime_error("the built launcher is missing: " + narrow(launcherProgram()));
  if (!writeWholeFile(launcher_, image + configuration) || !makeDirectory(temporaryDirectory_)) {
    throw std::runtime_error("cannot prepare the launcher sandbox");
  }
}

LauncherOutcome LauncherSandbox::run(const std::map<std::wstring, std::wstring>& environment,
                                     bool inheritHandles) {
  std::map<std::wstring, std::wstring> variables = environment;
  variables[L"TEMP"] = temporaryDirectory_;
  variables[L"TMP"] = temporaryDirectory_;

  LauncherOutcome outcome;
  outcome.exitCode = runProgram(launcher_, variables, inheritHandles);
  const std::wstring errorLog = temporaryDirectory_ + L"\\" + errorLogName;
  if (fileExists(errorLog)) outcome.errorLog = readWholeFile(errorLog);
  outcome.temporaryEntries = directoryEntries(temporaryDirectory_);
  return outcome;
}

std::wstring LauncherSandbox::logFile(const std::wstring& name) const { return scratch_.path() + L"\\" + name; }

std::wstring programDataDirectory() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH + 1);
  return std::wstring(buffer, length);
}

Bytes quickSupportTrailer(const std::string& filename) { return encodeTrailer(filename, trailerMagicV1); }

}  // namespace drovanix::wintest
