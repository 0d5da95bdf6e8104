// Administrator rights and the elevated re-launch, through shell32.dll.
#pragma once

#include "core/platform/elevation.h"

namespace drovanix::windows {

class WindowsElevation final : public Elevation {
 public:
  bool isUserAnAdmin() override;
  std::vector<std::string> arguments() override;
  ShellExecuteOutcome runAsAdministrator(const std::string& program,
                                         const std::string& parameters) override;
  std::string systemMessage(std::uint32_t code) override;
};

}  // namespace drovanix::windows
