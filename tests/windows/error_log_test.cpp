// The error log of an elevated run lies in the user's temporary directory,
// which the user controls. Whatever the user left at its name (a link to,
// or a second name of, a file the user could not write otherwise; a hidden,
// system or read-only log) is removed itself, and the log is always a new
// file. Under Wine every process counts as elevated; a managed configuration
// whose address is refused ends the elevated run with an error before any
// other step.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "core/launcher_config.h"
#include "core/trailer.h"
#include "tests/windows/launcher_run.h"
#include "tests/windows/scratch_directory.h"
#include "windows/unique_handle.h"

namespace drovanix::wintest {
namespace {

constexpr char expectedLog[] = "managed installation API URL is invalid\n";
constexpr char victimContent[] = "a file the user could not write";
constexpr DWORD linkTimeoutMs = 5000;

Bytes refusedManagedTrailer() {
  LauncherConfig config;
  config.mode = "managed";
  config.filename = "rustdesk-licensed-host=id.example.test.exe";
  config.api = "http://api.example.test/enroll";  // plain http is refused
  config.token = "tok-managed-0123456789abcdefghijklmnop";
  config.idServer = "id.example.test";
  config.publicKey = "public-key=";
  return encodeTrailer(encodeLauncherConfig(config), trailerMagicV2);
}

DWORD numberOfLinks(const std::wstring& path) {
  const windows::UniqueKernelHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION facts = {};
  if (!file || !GetFileInformationByHandle(file.get(), &facts)) return 0;
  return facts.nNumberOfLinks;
}

// A symbolic link `name` in `directory` to `target`, a path relative to
// that directory. Wine's CreateSymbolicLinkW makes nothing; there the link
// is made by the Unix "ln", which Wine starts without a process to wait
// for, so the link is looked for until it appears.
bool makeSymbolicLink(const std::wstring& directory, const std::wstring& name, const std::wstring& target) {
  const std::wstring link = directory + L"\\" + name;
  if (CreateSymbolicLinkW(link.c_str(), (directory + L"\\" + target).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      fileExists(link)) {
    return true;
  }
  std::wstring command = L"/bin/ln -s " + target + L" " + name;
  for (wchar_t& c : command) {
    if (c == L'\\') c = L'/';
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (DWORD waited = 0; waited < linkTimeoutMs && !fileExists(link); waited += 20) Sleep(20);
  return fileExists(link);
}

struct PlantedEntry {
  const char* label;
  // Puts an entry named `name` in `directory` that leads to `victim`, a file
  // beside the directory; false when the platform cannot make it.
  std::function<bool(const std::wstring& directory, const std::wstring& name, const std::wstring& victim)> plant;
};

void PrintTo(const PlantedEntry& entry, std::ostream* out) { *out << entry.label; }

class ErrorLogOfAnElevatedRun : public testing::TestWithParam<PlantedEntry> {};

TEST_P(ErrorLogOfAnElevatedRun, RemovesAnEntryLeadingToAnotherFileAndLeavesThatFileAlone) {
  LauncherSandbox sandbox(refusedManagedTrailer());
  const std::wstring victim = sandbox.logFile(L"victim.txt");
  ASSERT_TRUE(writeWholeFile(victim, victimContent));
  const std::wstring log = sandbox.temporaryDirectory() + L"\\" + errorLogName;
  if (!GetParam().plant(sandbox.temporaryDirectory(), errorLogName, victim)) {
    GTEST_SKIP() << "this platform cannot make the entry";
  }
  ASSERT_EQ(readWholeFile(log), victimContent) << "the entry does not lead to the file";

  const LauncherOutcome outcome = sandbox.run();

  EXPECT_EQ(outcome.errorLog, std::optional<std::string>(expectedLog));
  EXPECT_EQ(readWholeFile(victim), victimContent);
  EXPECT_EQ(numberOfLinks(victim), 1u);
  EXPECT_EQ(numberOfLinks(log), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ErrorLogOfAnElevatedRun,
    testing::Values(PlantedEntry{"SymbolicLink",
                                 [](const std::wstring& directory, const std::wstring& name, const std::wstring&) {
                                   return makeSymbolicLink(directory, name, L"..\\victim.txt");
                                 }},
                    PlantedEntry{"HardLink",
                                 [](const std::wstring& directory, const std::wstring& name,
                                    const std::wstring& victim) {
                                   return CreateHardLinkW((directory + L"\\" + name).c_str(), victim.c_str(),
                                                          nullptr) != 0;
                                 }}),
    [](const testing::TestParamInfo<PlantedEntry>& entry) { return std::string(entry.param.label); });

// Creating over a hidden or system file with normal attributes fails on
// Windows, which would lose the line; Wine lets it through but keeps the old
// attributes. A new file has none of them.
TEST(ErrorLogOfAnElevatedRunLeftOver, HiddenSystemReadOnlyLogIsReplacedByANewOne) {
  LauncherSandbox sandbox(refusedManagedTrailer());
  const std::wstring log = sandbox.temporaryDirectory() + L"\\" + errorLogName;
  ASSERT_TRUE(writeWholeFile(log, "an older failure, hidden\n"));
  constexpr DWORD leftOver = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  ASSERT_TRUE(SetFileAttributesW(log.c_str(), leftOver));

  const LauncherOutcome outcome = sandbox.run();

  EXPECT_EQ(outcome.errorLog, std::optional<std::string>(expectedLog));
  const DWORD attributes = GetFileAttributesW(log.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & leftOver, 0u) << std::hex << attributes;
}

}  // namespace
}  // namespace drovanix::wintest
