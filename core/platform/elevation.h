// Administrator rights and the elevated re-launch (shell32.dll, loaded on
// first use from the system directory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drovanix {

struct ShellExecuteOutcome {
  std::uint64_t result = 0;     // ShellExecuteW's result, as an unsigned number
  std::uint32_t lastError = 0;  // GetLastError() right after the call
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  virtual bool isUserAnAdmin() = 0;
  // The process arguments split by the Windows rules, program name first.
  virtual std::vector<std::string> arguments() = 0;
  // ShellExecuteW(null, "runas", program, parameters, null, SW_SHOWNORMAL).
  virtual ShellExecuteOutcome runAsAdministrator(const std::string& program,
                                                 const std::string& parameters) = 0;
  // The system's message text for a Windows error code.
  virtual std::string systemMessage(std::uint32_t code) = 0;
};

}  // namespace drovanix
