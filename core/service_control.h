// Stopping services, writing their program files, and running the Windows
// tools "sc.exe" and "icacls.exe".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

inline constexpr std::chrono::seconds serviceStopTimeout{30};
inline constexpr std::chrono::milliseconds serviceStopPoll{250};
inline constexpr std::chrono::milliseconds writeRetryPause{500};
inline constexpr std::chrono::seconds programWriteTimeout{30};

// Stops an installed service and waits until it has stopped; a service that
// is not installed counts as stopped.
Error stopBootstrapService(Platform& platform, const std::string& name);

// Writes a whole file as a new file object (writeStateFile), retrying every
// 500 ms until `timeout` has passed; the error is that of the last attempt.
Error writeFileWithRetries(Platform& platform, const std::string& path, ByteView data,
                           FileMode mode, Clock::Duration timeout);

struct ToolRun {
  Bytes output;  // standard output and error together, raw
  Error error;   // success when the tool ran and exited with status 0
};

// Runs a Windows tool from the system directory, each argument reaching it
// as exactly one argument, and waits for it.
ToolRun runTool(Platform& platform, const std::string& tool,
                const std::vector<std::string>& arguments);

struct Registration {
  ToolRun create;
  std::optional<ToolRun> config;  // run only when create failed
  bool succeeded() const { return !create.error || (config && !config->error); }
};

// Registers a service with "sc.exe": `arguments` (without the verb) after
// "create", and when that fails the same after "config".
Registration registerService(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace drovanix
