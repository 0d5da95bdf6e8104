// Child processes: the RustDesk client and the Windows tools.
#pragma once

#include "core/platform/processes.h"

namespace drovanix::windows {

class WindowsProcesses final : public Processes {
 public:
  Result<std::uint32_t> run(const std::string& program, const std::string& commandLine,
                            const std::string& workingDirectory) override;
  CapturedRun runCaptured(const std::string& program, const std::string& commandLine) override;
  Result<std::string> systemToolPath(const std::string& tool) override;
};

}  // namespace drovanix::windows
