// Managed mode of the real launcher under the test platform: the stand-in
// "sc.exe" in the system directory registers, stops and starts for real, and
// the stand-in helper service is the embedded enrollment service program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <optional>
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

constexpr wchar_t serviceName[] = L"DrovanixDeskEnrollment";
constexpr wchar_t scLogVariable[] = L"DROVANIX_SC_LOG";
constexpr wchar_t scFailVariable[] = L"DROVANIX_SC_FAIL";

// 43 bytes, with the characters the JSON writer must escape.
const std::string token = "tok<en>&-managed-0123456789abcdefghijklmnop";
// SHA-256 of the token, as sha256sum gives it.
const std::string tokenDigest = "164c6f54122b321335ad5100982f23ee6a19123f9ddcf89c96f0069b3e45ae9b";

std::wstring nonceDirectory() { return programDataDirectory() + L"\\DrovanixDesk"; }
std::wstring noncePath() {
  return nonceDirectory() + L"\\managed-install-" + widen(tokenDigest) + L".nonce";
}
std::wstring enrollmentDirectory() { return nonceDirectory() + L"\\Enrollment"; }
std::wstring servicePath() { return enrollmentDirectory() + L"\\drovanix-enrollment-service.exe"; }
std::wstring msiPath() { return enrollmentDirectory() + L"\\rustdesk.msi"; }
std::wstring statePath() { return enrollmentDirectory() + L"\\enrollment.json"; }

std::string jsonPath(const std::wstring& path) {
  std::string escaped;
  for (char c : narrow(path)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

// The system's message for a Windows error code, without its line end, as
// the launcher's excerpt of a stand-in's output carries it.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer, length);
  LocalFree(buffer);
  while (!message.empty() && std::iswspace(message.back())) message.pop_back();
  return narrow(message);
}

Bytes managedTrailer() {
  LauncherConfig config;
  config.mode = "managed";
  config.filename = "rustdesk-licensed-host=id.example.test.exe";
  config.api = "https://api.example.test/enroll";
  config.token = token;
  config.idServer = "id.example.test";
  config.publicKey = "public-key=";
  return encodeTrailer(encodeLauncherConfig(config), trailerMagicV2);
}

// The service and ProgramData\DrovanixDesk are machine-wide: every test
// starts and ends without them.
class ManagedInstallRun : public testing::Test {
 protected:
  ManagedInstallRun() : sandbox_(managedTrailer()) { removeInstallation(); }
  ~ManagedInstallRun() override { removeInstallation(); }

  static void removeInstallation() {
    removeService(serviceName);
    removeTree(nonceDirectory());
    removeMovedAside(nonceDirectory());
  }

  LauncherOutcome runLauncher(const std::wstring& scLog, const wchar_t* failingVerbs = L"") {
    return sandbox_.run({{scLogVariable, scLog}, {scFailVariable, failingVerbs}});
  }

  void installFirst() {
    const LauncherOutcome first = runLauncher(log(L"sc-first.log"));
    ASSERT_FALSE(first.errorLog) << *first.errorLog;
    ASSERT_TRUE(waitForServiceState(serviceName, SERVICE_RUNNING));
  }

  std::wstring log(const wchar_t* name) const { return sandbox_.logFile(name); }

  LauncherSandbox sandbox_;
};

TEST_F(ManagedInstallRun, FirstInstallationLaysDownTheFilesAndStartsTheService) {
  const LauncherOutcome outcome = runLauncher(log(L"sc.log"));

  EXPECT_EQ(outcome.exitCode, 0u);
  ASSERT_FALSE(outcome.errorLog) << *outcome.errorLog;

  const std::string nonceFile = readWholeFile(noncePath());
  ASSERT_EQ(nonceFile.size(), 33u) << "no nonce file named by the token's SHA-256";
  EXPECT_EQ(nonceFile.back(), '\n');
  const std::string nonce = nonceFile.substr(0, 32);
  EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos)
      << nonce;

  const std::string helper = readWholeFile(helperServiceProgram());
  ASSERT_FALSE(helper.empty());
  EXPECT_TRUE(readWholeFile(servicePath()) == helper) << "enrollment service program differs";
  const std::string package = readWholeFile(standinInstallerPackage());
  ASSERT_FALSE(package.empty()) << narrow(standinInstallerPackage());
  EXPECT_TRUE(readWholeFile(msiPath()) == package) << "installer package differs";
  EXPECT_EQ(readWholeFile(statePath()),
            R"({"api":"https://api.example.test/enroll",)"
            R"("token":"tok\u003cen\u003e\u0026-managed-0123456789abcdefghijklmnop",)"
            R"("nonce":")" + nonce + R"(","noncePath":")" + jsonPath(noncePath()) + R"(",)"
            R"("filename":"rustdesk-licensed-host=id.example.test.exe",)"
            R"("msiPath":")" + jsonPath(msiPath()) + R"(",)"
            R"("idServer":"id.example.test","publicKey":"public-key=","relayServer":""})");

  ASSERT_TRUE(waitForServiceState(serviceName, SERVICE_RUNNING));
  const std::optional<ServiceSettings> settings = serviceSettings(serviceName);
  ASSERT_TRUE(settings);
  EXPECT_EQ(narrow(settings->binaryPath), "\"" + narrow(servicePath()) + "\"");
  EXPECT_EQ(narrow(settings->displayName), "DrovanixDesk Enrollment");
  EXPECT_EQ(settings->startType, static_cast<DWORD>(SERVICE_AUTO_START));
  // Started once by the service manager, with no arguments.
  const std::vector<std::string> starts = logLines(servicePath() + L".log");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], "\"" + narrow(servicePath()) + "\"");

  // The stop of a service that does not exist yet fails and is ignored.
  EXPECT_EQ(scVerbs(log(L"sc.log")),
            (std::vector<std::string>{"stop DrovanixDeskEnrollment", "create DrovanixDeskEnrollment",
                                      "start DrovanixDeskEnrollment"}));
}

// The installing modes run elevated, from the folder a user downloaded the
// launcher to.
TEST_F(ManagedInstallRun, LoadsNoLibraryPlantedBesideIt) {
  const PlantedLibraries planted(sandbox_.directory(), launcherFileName, log(L"loads.log"));
  std::map<std::wstring, std::wstring> environment = planted.environment();
  environment[scLogVariable] = log(L"sc.log");

  const LauncherOutcome outcome = sandbox_.run(environment);

  ASSERT_FALSE(outcome.errorLog) << *outcome.errorLog;
  EXPECT_TRUE(waitForServiceState(serviceName, SERVICE_RUNNING));
  EXPECT_EQ(planted.loads(), std::vector<std::string>{});
}

TEST_F(ManagedInstallRun, ToolReceivesTheQuotedProgramPathAsOneArgument) {
  ASSERT_FALSE(runLauncher(log(L"sc.log")).errorLog);
  const std::vector<ToolRun> runs = toolRuns(log(L"sc.log"));
  ASSERT_EQ(runs.size(), 3u);
  const std::string program = "\"" + narrow(servicePath()) + "\"";
  EXPECT_EQ(runs[1].arguments,
            (std::vector<std::string>{"create", "DrovanixDeskEnrollment", "binPath=", program, "start=", "auto",
                                      "DisplayName=", "DrovanixDesk Enrollment"}));
  // On the command line the quotes are escaped and the display name quoted.
  EXPECT_NE(runs[1].commandLine.find(" binPath= \\\"" + narrow(servicePath()) + "\\\" start= auto "),
            std::string::npos)
      << runs[1].commandLine;
  EXPECT_NE(runs[1].commandLine.find(" DisplayName= \"DrovanixDesk Enrollment\""), std::string::npos)
      << runs[1].commandLine;
}

// Wine reports the current user as the owner of every object, so the first
// run's nonce directory counts as prepared by a user: the second run moves it
// aside whole and starts afresh with a nonce of its own. Reusing the nonce
// of a directory that Administrators own is shown with the fake platform.
TEST_F(ManagedInstallRun, SecondRunReconfiguresAndRestartsTheService) {
  ASSERT_NO_FATAL_FAILURE(installFirst());
  const std::string nonceFile = readWholeFile(noncePath());
  const std::string state = readWholeFile(statePath());
  ASSERT_TRUE(writeWholeFile(statePath(), state + " stale tail of an older document"));

  const LauncherOutcome second = runLauncher(log(L"sc-second.log"));

  EXPECT_FALSE(second.errorLog) << *second.errorLog;
  const std::vector<std::wstring> aside = movedAside(nonceDirectory());
  ASSERT_EQ(aside.size(), 1u);
  const std::wstring firstNonce = aside[0] + noncePath().substr(nonceDirectory().size());
  EXPECT_EQ(readWholeFile(firstNonce), nonceFile);
  const std::string secondNonceFile = readWholeFile(noncePath());
  ASSERT_EQ(secondNonceFile.size(), 33u);
  EXPECT_NE(secondNonceFile, nonceFile);
  EXPECT_NE(readWholeFile(statePath()).find(secondNonceFile.substr(0, 32)), std::string::npos);
  EXPECT_EQ(readWholeFile(statePath()).find("stale tail"), std::string::npos);
  EXPECT_EQ(scVerbs(log(L"sc-second.log")),
            (std::vector<std::string>{"stop DrovanixDeskEnrollment", "create DrovanixDeskEnrollment",
                                      "config DrovanixDeskEnrollment", "start DrovanixDeskEnrollment"}));
  EXPECT_TRUE(waitForServiceState(serviceName, SERVICE_RUNNING));
  EXPECT_EQ(logLines(servicePath() + L".log").size(), 1u) << "the service was not restarted";
}

// A user who prepared the enrollment directory and kept the service program
// open for writing writes, after the run, only into the old file, never into
// the program the service runs. (Under Wine the prepared directory goes
// aside whole, as any directory found in place does; on Windows a file held
// open in it can keep it from moving, and the run then ends with the
// refusal shown below.)
TEST_F(ManagedInstallRun, HandleOpenedBeforeTheRunCannotChangeTheProgramTheServiceRuns) {
  ASSERT_TRUE(makeDirectory(nonceDirectory()) && makeDirectory(enrollmentDirectory()));
  ASSERT_TRUE(writeWholeFile(servicePath(), "MZ prepared by a user"));
  const windows::UniqueKernelHandle held(CreateFileW(servicePath().c_str(), GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);

  const LauncherOutcome outcome = runLauncher(log(L"sc.log"));
  ASSERT_FALSE(outcome.errorLog) << *outcome.errorLog;
  ASSERT_TRUE(waitForServiceState(serviceName, SERVICE_RUNNING));
  const std::string changed = "MZ changed through a handle opened before the run";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held.get(), changed.data(), static_cast<DWORD>(changed.size()), &written, nullptr));

  EXPECT_TRUE(readWholeFile(servicePath()) == readWholeFile(helperServiceProgram()))
      << "the service program was changed";
  const std::vector<std::string> starts = logLines(servicePath() + L".log");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], "\"" + narrow(servicePath()) + "\"");
  const std::vector<std::wstring> aside = movedAside(nonceDirectory());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readWholeFile(aside[0] + L"\\Enrollment\\drovanix-enrollment-service.exe"), changed);
}

// A directory that a user keeps open without letting it be renamed can
// neither be used nor replaced: the run ends before anything is written.
TEST_F(ManagedInstallRun, DirectoryHeldOpenByAUserEndsTheRunBeforeAnythingIsWritten) {
  ASSERT_TRUE(makeDirectory(nonceDirectory()));
  const windows::UniqueKernelHandle held(CreateFileW(nonceDirectory().c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(held);

  const LauncherOutcome outcome = runLauncher(log(L"sc.log"));

  ASSERT_TRUE(outcome.errorLog);
  EXPECT_EQ(outcome.errorLog->rfind("prepare installation nonce: could not move aside untrusted service state "
                                    "directory: rename " +
                                        narrow(nonceDirectory()) + ": ",
                                    0),
            0u)
      << *outcome.errorLog;
  EXPECT_TRUE(directoryEntries(nonceDirectory()).empty());
  EXPECT_TRUE(movedAside(nonceDirectory()).empty());
  EXPECT_TRUE(toolRuns(log(L"sc.log")).empty());
}

TEST_F(ManagedInstallRun, FailedReconfigurationQuotesBothOutputsAndStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(installFirst());

  const LauncherOutcome failed = runLauncher(log(L"sc-failed.log"), L"config,start");

  EXPECT_EQ(failed.exitCode, 0u);
  EXPECT_EQ(failed.errorLog,
            std::optional<std::string>("register enrollment service: exit status 1073 ([SC] CreateService FAILED "
                                       "1073:\r\n\r\n" +
                                       systemMessage(ERROR_SERVICE_EXISTS) +
                                       "; [SC] config failing as DROVANIX_SC_FAIL asks)\n"));
  EXPECT_EQ(scVerbs(log(L"sc-failed.log")),
            (std::vector<std::string>{"stop DrovanixDeskEnrollment", "create DrovanixDeskEnrollment",
                                      "config DrovanixDeskEnrollment"}));
  // Nothing is rolled back: the service stays stopped.
  EXPECT_TRUE(waitForServiceState(serviceName, SERVICE_STOPPED));
}

TEST_F(ManagedInstallRun, FailedStartIsReportedWithTheToolsOutput) {
  const LauncherOutcome failed = runLauncher(log(L"sc.log"), L"start");

  EXPECT_EQ(failed.errorLog, std::optional<std::string>(
                                 "start enrollment service: exit status 1 ([SC] start failing as DROVANIX_SC_FAIL asks)\n"));
  // Registered, and the files stay in place for the next run.
  EXPECT_EQ(serviceState(serviceName), std::optional<DWORD>(SERVICE_STOPPED));
  EXPECT_TRUE(fileExists(statePath()));
  EXPECT_TRUE(fileExists(noncePath()));
}

}  // namespace
}  // namespace drovanix::wintest
