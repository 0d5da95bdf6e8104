#include "core/quick_support.h"

#include <cstdint>
#include <utility>

#include "core/command_line.h"
#include "core/exit_status.h"

namespace drovanix {

namespace {

constexpr const char* runDirectoryPrefix = "drovanix-rustdesk-";

// Removes the run directory and everything the client left in it, on every
// way out. A removal that fails (a process started by the client still holds
// a file) leaves what it could not delete; there is no one to tell.
class RunDirectory {
 public:
  RunDirectory(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  ~RunDirectory() { static_cast<void>(files_.removeTree(path_)); }

  const std::string& path() const { return path_; }

 private:
  FileSystem& files_;
  std::string path_;
};

// The client gets no arguments: its command line is its own path, quoted so
// that a temporary directory with spaces in it survives.
Error runClient(Processes& processes, const std::string& program,
                const std::string& workingDirectory) {
  Result<std::uint32_t> exitCode = processes.run(program, quoteArgument(program), workingDirectory);
  if (!exitCode.ok()) return exitCode.error();
  return exitStatusError(exitCode.value());
}

}  // namespace

Error launchPortable(Platform& platform, const std::string& filename) {
  Result<std::string> created = platform.files.createTemporaryDirectory(runDirectoryPrefix);
  if (!created.ok()) return Error("create temporary directory", created.error());
  const RunDirectory runDirectory(platform.files, std::move(created).value());

  // The client reads its settings from its own file name, so the name is
  // used exactly as configured.
  const std::string program = runDirectory.path() + "\\" + filename;
  if (Error e = platform.files.writeFile(program, platform.payloads.rustdeskExecutable,
                                         programFileMode)) {
    return Error("extract RustDesk", e);
  }
  if (Error e = runClient(platform.processes, program, runDirectory.path())) {
    return Error("start RustDesk", e);
  }
  return {};
}

}  // namespace drovanix
