#include "windows/child_process.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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

// The attribute that lets a child inherit its standard streams and no other
// handle. Without it a child would get every inheritable handle of the
// launcher, also those that the launcher inherited itself from whoever
// started it.
class StreamsOnlyInheritance {
 public:
  explicit StreamsOnlyInheritance(const StandardStreams& streams) {
    // Windows refuses a handle that is listed twice.
    for (const HANDLE handle : {streams.input, streams.output, streams.error}) {
      if (std::find(handles_, handles_ + count_, handle) == handles_ + count_) {
        handles_[count_++] = handle;
      }
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    initialized_ = InitializeProcThreadAttributeList(storage(), 1, 0, &size) != FALSE;
    if (initialized_ && UpdateProcThreadAttribute(storage(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handles_, count_ * sizeof(HANDLE), nullptr,
                                                  nullptr)) {
      list_ = storage();
    }
  }
  ~StreamsOnlyInheritance() {
    if (initialized_) DeleteProcThreadAttributeList(storage());
  }
  StreamsOnlyInheritance(const StreamsOnlyInheritance&) = delete;
  StreamsOnlyInheritance& operator=(const StreamsOnlyInheritance&) = delete;

  // Null when the attribute could not be made, with the reason in
  // GetLastError().
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST storage() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

  HANDLE handles_[3] = {};  // the list refers to them until the child starts
  std::size_t count_ = 0;
  std::vector<char> storage_;
  bool initialized_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// 0 when the process started, otherwise the system's error code.
DWORD create(const wchar_t* application, std::wstring& commandLine, const wchar_t* directory,
             STARTUPINFOEXW& startup, PROCESS_INFORMATION& process) {
  if (CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE,
                     EXTENDED_STARTUPINFO_PRESENT, nullptr, directory, &startup.StartupInfo,
                     &process)) {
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
                             const wchar_t* directory, STARTUPINFOEXW& startup,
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

  const StreamsOnlyInheritance inheritance(streams);
  if (inheritance.list() == nullptr) return fileError("exec", program, GetLastError());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.error;
  startup.lpAttributeList = inheritance.list();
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
