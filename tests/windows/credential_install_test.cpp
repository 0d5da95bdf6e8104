// Credentials mode of the real launcher under the test platform: the
// stand-in "sc.exe" and "icacls.exe" in the system directory register and
// reset for real, and the stand-in helper service is the embedded helper
// program, so both services really start, stop and restart.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/launcher_config.h"
#include "core/trailer.h"
#include "tests/windows/launcher_run.h"
#include "tests/windows/moved_aside.h"
#include "tests/windows/planted_libraries.h"
#include "tests/windows/scratch_directory.h"
#include "tests/windows/service_manager.h"
#include "tests/windows/standin_logs.h"
#include "tests/windows/test_programs.h"
#include "tests/windows/wide_text.h"
#include "windows/unique_handle.h"

namespace drovanix::wintest {
namespace {

constexpr wchar_t credentialServiceName[] = L"DrovanixDeskCredentials";
constexpr wchar_t updaterServiceName[] = L"DrovanixDeskUpdater";
constexpr wchar_t scLogVariable[] = L"DROVANIX_SC_LOG";
constexpr wchar_t icaclsLogVariable[] = L"DROVANIX_ICACLS_LOG";

std::wstring credentialDirectory() { return programDataDirectory() + L"\\DrovanixDeskCredentials"; }

std::wstring helperProgramPath() { return credentialDirectory() + L"\\drovanix-credential-service.exe"; }
std::wstring workerProgramPath() { return credentialDirectory() + L"\\drovanix-update-worker.exe"; }
std::wstring setupDocumentPath() { return credentialDirectory() + L"\\agent.json"; }
std::wstring updateDocumentPath() { return credentialDirectory() + L"\\update.json"; }

FILETIME lastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

const std::string fingerprint = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string token = "tok_0123456789abcdefghijklmnopqrstuv";

Bytes credentialsTrailer() {
  LauncherConfig config;
  config.mode = "credentials";
  config.api = "https://api.example.test/";
  config.token = token;
  config.deviceId = "desk-7";
  config.keyFingerprint = fingerprint;
  return encodeTrailer(encodeLauncherConfig(config), trailerMagicV2);
}

bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The nonce of a setup document of the expected shape; empty otherwise.
std::string setupNonce(const std::string& document) {
  const std::string prefix = R"({"api":"https://api.example.test/","deviceId":"desk-7","keyFingerprint":")" +
                             fingerprint + R"(","nonce":")";
  const std::string suffix = R"(","token":")" + token + R"("})";
  if (document.size() != prefix.size() + 43 + suffix.size()) return "";
  const std::string nonce = document.substr(prefix.size(), 43);
  if (document != prefix + nonce + suffix) return "";
  for (char c : nonce) {
    if (!isBase64UrlCharacter(c)) return "";
  }
  return nonce;
}

// Services and the credential directory are machine-wide: every test starts
// and ends without them.
class CredentialInstallRun : public testing::Test {
 protected:
  CredentialInstallRun() : sandbox_(credentialsTrailer()) { removeInstallation(); }
  ~CredentialInstallRun() override { removeInstallation(); }

  static void removeInstallation() {
    removeService(updaterServiceName);
    removeService(credentialServiceName);
    removeTree(credentialDirectory());
    removeMovedAside(credentialDirectory());
  }

  LauncherOutcome runLauncher(const std::wstring& scLog, const std::wstring& icaclsLog) {
    return sandbox_.run({{scLogVariable, scLog}, {icaclsLogVariable, icaclsLog}});
  }

  // Installs both services with a first run, then gives them stop delays,
  // which the stand-in reads when it starts, and starts them again. (A
  // directory made before the run would not do: under Wine it goes aside.)
  void installFirst(const std::string& stopDelayMs) {
    const LauncherOutcome first = runLauncher(log(L"sc-first.log"), log(L"icacls-first.log"));
    ASSERT_FALSE(first.errorLog) << *first.errorLog;
    ASSERT_TRUE(writeWholeFile(helperProgramPath() + L".stop-delay-ms", stopDelayMs));
    ASSERT_TRUE(writeWholeFile(workerProgramPath() + L".stop-delay-ms", stopDelayMs));
    ASSERT_TRUE(restart(updaterServiceName));
    ASSERT_TRUE(restart(credentialServiceName));
  }

  // Wine's service manager may start a service that has recovery actions
  // again by itself after a clean stop; either start reads the delays.
  static bool restart(const wchar_t* name) {
    const windows::UniqueServiceHandle service =
        openService(name, SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    if (!service || !ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) return false;
    if (!waitForServiceState(name, SERVICE_STOPPED)) return false;
    StartServiceW(service.get(), 0, nullptr);
    return waitForServiceState(name, SERVICE_RUNNING);
  }

  std::wstring log(const wchar_t* name) const { return sandbox_.logFile(name); }

  LauncherSandbox sandbox_;
};

TEST_F(CredentialInstallRun, InstallsAndStartsBothServicesWithTheirFiles) {
  const LauncherOutcome outcome = runLauncher(log(L"sc.log"), log(L"icacls.log"));

  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_FALSE(outcome.errorLog) << *outcome.errorLog;

  const std::string payload = readWholeFile(helperServiceProgram());
  ASSERT_FALSE(payload.empty());
  EXPECT_TRUE(readWholeFile(helperProgramPath()) == payload) << "credential helper program differs";
  EXPECT_TRUE(readWholeFile(workerProgramPath()) == payload) << "update worker program differs";
  const std::string setup = readWholeFile(setupDocumentPath());
  EXPECT_FALSE(setupNonce(setup).empty()) << setup;

  const std::wstring helperCommand = L"\"" + helperProgramPath() + L"\" --credentials";
  const std::wstring workerCommand = L"\"" + workerProgramPath() + L"\" --update-worker";
  struct Expected {
    const wchar_t* name;
    std::wstring command;
    const wchar_t* displayName;
  };
  for (const Expected& expected : {Expected{credentialServiceName, helperCommand, L"DrovanixDesk Credentials"},
                                   Expected{updaterServiceName, workerCommand, L"DrovanixDesk Update Recovery"}}) {
    SCOPED_TRACE(narrow(expected.name));
    EXPECT_TRUE(waitForServiceState(expected.name, SERVICE_RUNNING));
    const std::optional<ServiceSettings> settings = serviceSettings(expected.name);
    ASSERT_TRUE(settings);
    EXPECT_EQ(narrow(settings->binaryPath), narrow(expected.command));
    EXPECT_EQ(narrow(settings->displayName), narrow(expected.displayName));
    EXPECT_EQ(narrow(settings->account), "LocalSystem");
    EXPECT_EQ(settings->startType, static_cast<DWORD>(SERVICE_AUTO_START));
  }
  // Each program was started once by the service manager, with its flag.
  for (const auto& [program, flag] : {std::pair{helperProgramPath(), "--credentials"},
                                      std::pair{workerProgramPath(), "--update-worker"}}) {
    const std::vector<std::string> starts = logLines(program + L".log");
    ASSERT_EQ(starts.size(), 1u) << narrow(program);
    EXPECT_NE(starts[0].rfind(flag), std::string::npos) << starts[0];
  }

  EXPECT_EQ(scVerbs(log(L"sc.log")),
            (std::vector<std::string>{"create DrovanixDeskCredentials", "failure DrovanixDeskCredentials",
                                      "start DrovanixDeskCredentials", "create DrovanixDeskUpdater",
                                      "failure DrovanixDeskUpdater", "start DrovanixDeskUpdater"}));
  EXPECT_EQ(toolArguments(log(L"icacls.log")),
            (std::vector<std::vector<std::string>>{{narrow(helperProgramPath()), "/reset", "/Q"},
                                                   {narrow(workerProgramPath()), "/reset", "/Q"},
                                                   {narrow(setupDocumentPath()), "/reset", "/Q"}}));
}

// Wine reports the current user as the owner of every object, so the second
// run moves the first run's directory aside, as one that a user prepared,
// and makes it anew; the services are stopped all the same before anything
// new is written.
// The installing modes run elevated, from the folder a user downloaded the
// launcher to.
TEST_F(CredentialInstallRun, LoadsNoLibraryPlantedBesideIt) {
  const PlantedLibraries planted(sandbox_.directory(), launcherFileName, log(L"loads.log"));
  std::map<std::wstring, std::wstring> environment = planted.environment();
  environment[scLogVariable] = log(L"sc.log");
  environment[icaclsLogVariable] = log(L"icacls.log");

  const LauncherOutcome outcome = sandbox_.run(environment);

  ASSERT_FALSE(outcome.errorLog) << *outcome.errorLog;
  EXPECT_TRUE(waitForServiceState(credentialServiceName, SERVICE_RUNNING));
  EXPECT_TRUE(waitForServiceState(updaterServiceName, SERVICE_RUNNING));
  EXPECT_EQ(planted.loads(), std::vector<std::string>{});
}

TEST_F(CredentialInstallRun, SecondRunStopsBothServicesFirstAndReplacesTheFiles) {
  ASSERT_NO_FATAL_FAILURE(installFirst("1500"));
  const FILETIME helperWritten = lastWriteTime(helperProgramPath());
  const FILETIME workerWritten = lastWriteTime(workerProgramPath());
  const std::string firstNonce = setupNonce(readWholeFile(setupDocumentPath()));
  Sleep(50);  // a rewrite must show in the file times

  const auto started = std::chrono::steady_clock::now();
  const LauncherOutcome second = runLauncher(log(L"sc-second.log"), log(L"icacls-second.log"));
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(second.errorLog) << *second.errorLog;
  // Each service takes 1.5 s to stop after the request, one after the other.
  EXPECT_GE(took, std::chrono::milliseconds(3000));
  EXPECT_FALSE(sameTime(lastWriteTime(helperProgramPath()), helperWritten));
  EXPECT_FALSE(sameTime(lastWriteTime(workerProgramPath()), workerWritten));
  const std::string secondNonce = setupNonce(readWholeFile(setupDocumentPath()));
  EXPECT_FALSE(secondNonce.empty());
  EXPECT_NE(secondNonce, firstNonce);

  // The existing services are updated with "config" and started again.
  EXPECT_EQ(scVerbs(log(L"sc-second.log")),
            (std::vector<std::string>{"create DrovanixDeskCredentials", "config DrovanixDeskCredentials",
                                      "failure DrovanixDeskCredentials", "start DrovanixDeskCredentials",
                                      "create DrovanixDeskUpdater", "config DrovanixDeskUpdater",
                                      "failure DrovanixDeskUpdater", "start DrovanixDeskUpdater"}));
  EXPECT_TRUE(waitForServiceState(credentialServiceName, SERVICE_RUNNING));
  EXPECT_TRUE(waitForServiceState(updaterServiceName, SERVICE_RUNNING));
  EXPECT_EQ(logLines(helperProgramPath() + L".log").size(), 1u);
  EXPECT_EQ(logLines(workerProgramPath() + L".log").size(), 1u);
  EXPECT_EQ(movedAside(credentialDirectory()).size(), 1u);
}

// What a user put in the directory before the first installation (a
// library beside the programs, an "update.json" that would hold every later
// run back, a setup document kept open for reading) goes aside with it: the
// handle reads the old document, never the new token and nonce. Under Wine
// every directory found in place counts as prepared by a user; the gate on
// a directory that Administrators own is shown with the fake platform.
TEST_F(CredentialInstallRun, DirectoryPreparedBeforeTheRunGoesAsideWithWhatItHolds) {
  ASSERT_TRUE(makeDirectory(credentialDirectory()));
  ASSERT_TRUE(writeWholeFile(credentialDirectory() + L"\\version.dll", "MZ planted"));
  ASSERT_TRUE(writeWholeFile(updateDocumentPath(), R"({"phase":"installing"})"));
  const std::string prepared = R"({"nonce":"prepared"})";
  ASSERT_TRUE(writeWholeFile(setupDocumentPath(), prepared));
  const windows::UniqueKernelHandle held(CreateFileW(setupDocumentPath().c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  const LauncherOutcome outcome = runLauncher(log(L"sc.log"), log(L"icacls.log"));

  EXPECT_FALSE(outcome.errorLog) << *outcome.errorLog;
  EXPECT_FALSE(setupNonce(readWholeFile(setupDocumentPath())).empty());
  char read[256] = {};
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(held.get(), read, sizeof read, &count, nullptr));
  EXPECT_EQ(std::string(read, count), prepared);

  // Each service logs its start before it reports running.
  ASSERT_TRUE(waitForServiceState(credentialServiceName, SERVICE_RUNNING));
  ASSERT_TRUE(waitForServiceState(updaterServiceName, SERVICE_RUNNING));
  const std::vector<std::wstring> entries = directoryEntries(credentialDirectory());
  EXPECT_EQ(std::set<std::wstring>(entries.begin(), entries.end()),
            (std::set<std::wstring>{L"agent.json", L"drovanix-credential-service.exe", L"drovanix-update-worker.exe",
                                    L"drovanix-credential-service.exe.log", L"drovanix-update-worker.exe.log"}));
  const std::vector<std::wstring> aside = movedAside(credentialDirectory());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readWholeFile(aside[0] + L"\\version.dll"), "MZ planted");
  EXPECT_EQ(readWholeFile(aside[0] + L"\\update.json"), R"({"phase":"installing"})");
  EXPECT_EQ(readWholeFile(aside[0] + L"\\agent.json"), prepared);
}

}  // namespace
}  // namespace drovanix::wintest
