#include "windows/child_process.h"

#include <optional>
#include <string_view>

#include "windows/system_error.h"
#include "windows/text.h"

namespace drovanix::windows {
namespace {

// Puts the process in `directory` for as long as it lives and then returns
// to where it was. The launcher has one thread, so nothing else can see the
// change in between.
class CurrentDirectoryChange {
 public:
  explicit CurrentDirectoryChange(const std::wstring& directory) {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring previous(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, previous.data());
    if (length == 0 || length >= needed) return;
    previous.resize(length);
    if (SetCurrentDirectoryW(directory.c_str())) previous_ = std::move(previous);
  }
  ~CurrentDirectoryChange() {
    if (previous_) SetCurrentDirectoryW(previous_->c_str());
  }
  CurrentDirectoryChange(const CurrentDirectoryChange&) = delete;
  CurrentDirectoryChange& operator=(const CurrentDirectoryChange&) = delete;

  bool changed() const { return previous_.has_value(); }

 private:
  std::optional<std::wstring> previous_;
};

// 0 when the process started, otherwise the system's error code.
DWORD create(const wchar_t* application, std::wstring& commandLine, const wchar_t* directory,
             STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  if (CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory, &startup, &process)) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

// CreateProcessW does not take an application path over MAX_PATH, not even
// in the "\\?\" form (Wine refuses it with ERROR_INVALID_NAME), and an 8.3
// short name would become the child's own module name, from which the
// RustDesk client reads its settings. A name relative to the current
// directory is short enough and still gives the child its full long path,
// so the program is started from inside its own directory.
DWORD createFromItsDirectory(const std::wstring& program, std::wstring& commandLine,
                             const wchar_t* directory, STARTUPINFOW& startup,
                             PROCESS_INFORMATION& process) {
  const std::size_t separator = program.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return create(program.c_str(), commandLine, directory, startup, process);
  }
  const std::wstring folder = program.substr(0, separator + 1);
  // ".\" keeps the name from being looked up anywhere but that directory.
  const std::wstring relativeName = L".\\" + program.substr(separator + 1);
  CurrentDirectoryChange change(folder);
  if (!change.changed()) return GetLastError();
  return create(relativeName.c_str(), commandLine, directory, startup, process);
}

}  // namespace

Result<UniqueKernelHandle> startProcess(const std::string& program, const std::string& commandLine,
                                        const std::string& workingDirectory,
                                        const StandardStreams& streams) {
  std::optional<std::wstring> wideProgram = toWide(program);
  std::optional<std::wstring> wideCommandLine = toWide(commandLine);
  std::optional<std::wstring> wideDirectory = toWide(workingDirectory);
  if (!wideProgram || !wideCommandLine || !wideDirectory) {
    return fileError("exec", program, ERROR_INVALID_NAME);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.input;
  startup.hStdOutput = streams.output;
  startup.hStdError = streams.error;
  PROCESS_INFORMATION process{};
  const wchar_t* directory = wideDirectory->empty() ? nullptr : wideDirectory->c_str();

  const DWORD failure =
      wideProgram->size() < MAX_PATH
          ? create(wideProgram->c_str(), *wideCommandLine, directory, startup, process)
          : createFromItsDirectory(*wideProgram, *wideCommandLine, directory, startup, process);
  if (failure != ERROR_SUCCESS) return fileError("exec", program, failure);

  CloseHandle(process.hThread);
  return UniqueKernelHandle(process.hProcess);
}

Result<std::uint32_t> waitForExit(HANDLE process, const std::string& program) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    return fileError("wait", program, GetLastError());
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return fileError("wait", program, GetLastError());
  return static_cast<std::uint32_t>(code);
}

Result<UniqueKernelHandle> openInheritableNullDevice() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueKernelHandle device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device) return fileError("open", "NUL", GetLastError());
  return device;
}

}  // namespace drovanix::windows
