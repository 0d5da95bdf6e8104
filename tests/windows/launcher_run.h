// Runs a copy of the real launcher, configured by the bytes appended to it,
// in a sandbox of its own: a scratch directory holding the copy and a
// private temporary directory (TEMP and TMP of the launcher's environment),
// where its error log and run directories land. GetTempPathW reads those
// variables under Wine as on Windows; only programs started from Unix take
// them from the registry.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "tests/windows/scratch_directory.h"

namespace drovanix::wintest {

inline constexpr wchar_t launcherFileName[] = L"drovanix-quick-support.exe";
inline constexpr wchar_t errorLogName[] = L"rustdesk-drovanix-error.txt";
inline constexpr wchar_t runDirectoryPrefix[] = L"drovanix-rustdesk-";

struct LauncherOutcome {
  DWORD exitCode = 0;
  std::optional<std::string> errorLog;        // content, when the file exists
  std::vector<std::wstring> temporaryEntries;  // what is left in the temporary directory
};

class LauncherSandbox {
 public:
  // Copies the launcher into the sandbox and appends `configuration`
  // (empty: the launcher as built).
  explicit LauncherSandbox(const Bytes& configuration);

  // Starts the copy with the test's environment plus `environment`, TEMP and
  // TMP replaced, waits for it and reports what it left. With
  // `inheritHandles` the copy inherits the test's inheritable handles.
  LauncherOutcome run(const std::map<std::wstring, std::wstring>& environment = {},
                      bool inheritHandles = false);

  // The directory the copy lies in, as a downloaded launcher lies in a
  // downloads folder.
  const std::wstring& directory() const { return scratch_.path(); }
  const std::wstring& temporaryDirectory() const { return temporaryDirectory_; }
  // A file for a stand-in's log, outside the temporary directory.
  std::wstring logFile(const std::wstring& name) const;

 private:
  ScratchDirectory scratch_;
  std::wstring launcher_;
  std::wstring temporaryDirectory_;
};

// Starts `program` with the test's environment plus `environment` (a
// variable of the same name replaced), waits for it and returns its exit
// code; throws when it cannot be started or does not end within two minutes.
DWORD runProgram(const std::wstring& program, const std::map<std::wstring, std::wstring>& environment,
                 bool inheritHandles = false);

// The machine's ProgramData, where the installing modes write, as this test
// process sees it: under the test platform the known folder the launcher
// asks for and the variable agree.
std::wstring programDataDirectory();

// A V1 trailer: a quick-support RustDesk file name.
Bytes quickSupportTrailer(const std::string& filename);

}  // namespace drovanix::wintest
