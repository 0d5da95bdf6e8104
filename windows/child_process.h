// Starting one child process and waiting for it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/result.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {

// The standard streams a child gets; each handle must be inheritable.
struct StandardStreams {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

// Starts `program` with `commandLine` as its whole command line, in
// `workingDirectory` (the launcher's own when empty), with the launcher's
// environment and no creation flags. The child inherits `streams` and no
// other handle. Returns the process handle.
Result<UniqueKernelHandle> startProcess(const std::string& program, const std::string& commandLine,
                                        const std::string& workingDirectory,
                                        const StandardStreams& streams);

// Waits without a time limit and returns the exit code.
Result<std::uint32_t> waitForExit(HANDLE process, const std::string& program);

// The null device, opened so that a child can inherit it.
Result<UniqueKernelHandle> openInheritableNullDevice();

}  // namespace drovanix::windows
