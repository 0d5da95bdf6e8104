// Child processes: the RustDesk client and the Windows tools.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix {

struct CapturedRun {
  Bytes output;                     // stdout and stderr together, raw bytes
  Result<std::uint32_t> exitCode;   // or why the program could not be started
};

class Processes {
 public:
  virtual ~Processes() = default;

  // Starts `program` (a full path) with `commandLine` as its whole Windows
  // command line, in `workingDirectory`, with the launcher's environment and
  // the standard streams on the null device, and waits for it to end.
  virtual Result<std::uint32_t> run(const std::string& program, const std::string& commandLine,
                                    const std::string& workingDirectory) = 0;

  // Like run, in the launcher's working directory, with standard output and
  // standard error captured together and standard input on the null device.
  virtual CapturedRun runCaptured(const std::string& program, const std::string& commandLine) = 0;

  // Full path of a Windows tool in the system directory; ErrorKind::notFound
  // when no such file is there.
  virtual Result<std::string> systemToolPath(const std::string& tool) = 0;
};

}  // namespace drovanix
