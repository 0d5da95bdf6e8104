#include "windows/processes_windows.h"

#include <windows.h>

#include <utility>

#include "windows/child_process.h"
#include "windows/system_error.h"
#include "windows/text.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

constexpr DWORD captureChunk = 4096;

struct Pipe {
  UniqueKernelHandle readEnd;   // the launcher's
  UniqueKernelHandle writeEnd;  // the child's, inheritable
};

Result<Pipe> createCapturePipe() {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return systemError(GetLastError());
  Pipe pipe{UniqueKernelHandle(readEnd), UniqueKernelHandle(writeEnd)};
  // A child holding the read end too would keep the pipe from ever
  // reporting its end.
  if (!SetHandleInformation(pipe.readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    return systemError(GetLastError());
  }
  return pipe;
}

// Reads until every holder of the write end has closed it. A read failure
// other than that end closes the pipe instead, so that a child writing more
// fails its write rather than blocking forever.
Bytes drain(UniqueKernelHandle& readEnd) {
  Bytes output;
  char chunk[captureChunk];
  DWORD got = 0;
  while (ReadFile(readEnd.get(), chunk, captureChunk, &got, nullptr) && got > 0) {
    output.append(chunk, got);
  }
  readEnd.reset();
  return output;
}

}  // namespace

Result<std::uint32_t> WindowsProcesses::run(const std::string& program,
                                            const std::string& commandLine,
                                            const std::string& workingDirectory) {
  Result<UniqueKernelHandle> nullDevice = openInheritableNullDevice();
  if (!nullDevice.ok()) return nullDevice.error();
  const HANDLE device = nullDevice.value().get();
  Result<UniqueKernelHandle> process =
      startProcess(program, commandLine, workingDirectory, {device, device, device});
  if (!process.ok()) return process.error();
  return waitForExit(process.value().get(), program);
}

CapturedRun WindowsProcesses::runCaptured(const std::string& program,
                                          const std::string& commandLine) {
  Result<UniqueKernelHandle> nullDevice = openInheritableNullDevice();
  if (!nullDevice.ok()) return {Bytes(), nullDevice.error()};
  Result<Pipe> pipe = createCapturePipe();
  if (!pipe.ok()) return {Bytes(), pipe.error()};

  const HANDLE writeEnd = pipe.value().writeEnd.get();
  Result<UniqueKernelHandle> process = startProcess(
      program, commandLine, std::string(), {nullDevice.value().get(), writeEnd, writeEnd});
  // The child has its own copy now; ours would keep the pipe open forever.
  pipe.value().writeEnd.reset();
  if (!process.ok()) return {Bytes(), process.error()};

  Bytes output = drain(pipe.value().readEnd);
  return {std::move(output), waitForExit(process.value().get(), program)};
}

Result<std::string> WindowsProcesses::systemToolPath(const std::string& tool) {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return systemError(GetLastError());
  std::optional<std::wstring> wideTool = toWide(tool);
  if (wideTool) {
    const std::wstring path = std::wstring(directory, length) + L"\\" + *wideTool;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return toUtf8(path);
    }
  }
  return Error("exec: \"" + tool + "\": executable file not found in %PATH%", ErrorKind::notFound);
}

}  // namespace drovanix::windows
