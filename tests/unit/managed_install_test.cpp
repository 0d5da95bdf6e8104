#include "core/managed_install.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/state_protection.h"
#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using testing::EventLog;
using testing::FakePlatform;
using testing::ToolCall;
using testing::eventsOf;
using namespace std::chrono_literals;

const std::string nonceDirectory = "C:\\ProgramData\\DrovanixDesk";
const std::string enrollmentDirectory = "C:\\ProgramData\\DrovanixDesk\\Enrollment";
const std::string servicePath = enrollmentDirectory + "\\drovanix-enrollment-service.exe";
const std::string msiPath = enrollmentDirectory + "\\rustdesk.msi";
const std::string statePath = enrollmentDirectory + "\\enrollment.json";

const std::vector<std::string> registrationSettings = {
    "DrovanixDeskEnrollment", "binPath=",    "\"" + servicePath + "\"", "start=",
    "auto",                   "DisplayName=", "DrovanixDesk Enrollment"};

LauncherConfig validConfig() {
  LauncherConfig config;
  config.mode = "managed";
  config.filename = "RustDesk-Licensed-host=id.example.com.exe";
  config.api = "https://api.example.com/v1/";
  config.token = "token-0123456789-0123456789-0123456789";
  config.idServer = "id.example.com";
  config.publicKey = "public-key=";
  config.relayServer = "relay.example.com";
  config.deviceId = "device-not-written";
  config.keyFingerprint = "fingerprint-not-written";
  return config;
}

// A managed run against the fake machine, with "sc.exe" answering each verb
// as the test scripts it (by default: exit status 0, no output).
class ManagedInstallTest : public ::testing::Test {
 protected:
  ManagedInstallTest() {
    fake.processes.onTool = [this](const ToolCall& call) {
      auto scripted = sc.find(call.arguments.at(1));
      return scripted == sc.end() ? CapturedRun{"", 0u} : scripted->second;
    };
  }

  void scFails(const std::string& verb, std::uint32_t exitCode, Bytes output = "") {
    sc.insert_or_assign(verb, CapturedRun{std::move(output), exitCode});
  }

  Error launch() { return launchManaged(fake.platform(), config); }

  std::vector<std::string> scVerbs() const {
    std::vector<std::string> verbs;
    for (const ToolCall& call : fake.processes.toolRuns) verbs.push_back(call.arguments.at(1));
    return verbs;
  }

  std::vector<std::string> argumentsOfRun(std::size_t index) const {
    const std::vector<std::string>& arguments = fake.processes.toolRuns.at(index).arguments;
    return {arguments.begin() + 1, arguments.end()};
  }

  std::string noncePath() const {
    for (const std::string& path : fake.files.pathsUnder(nonceDirectory)) {
      if (path.rfind(nonceDirectory + "\\managed-install-", 0) == 0) return path;
    }
    return "";
  }

  Bytes fileContent(const std::string& path) {
    const testing::FakeNode* node = fake.files.find(path);
    return node == nullptr ? Bytes("<missing>") : node->content;
  }

  FakePlatform fake;
  LauncherConfig config = validConfig();
  std::map<std::string, CapturedRun> sc;
};

std::vector<std::string> withVerb(const std::string& verb) {
  std::vector<std::string> arguments = {verb};
  arguments.insert(arguments.end(), registrationSettings.begin(), registrationSettings.end());
  return arguments;
}

TEST_F(ManagedInstallTest, FirstInstallationRunsEveryStepInOrder) {
  scFails("stop", 1060, "[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist.");
  const Error error = launch();
  ASSERT_FALSE(error) << error.text();

  const std::string nonce = noncePath();
  ASSERT_FALSE(nonce.empty());
  // Both directories are new and carry their rules from their creation;
  // each file is written under a new name and then put in place.
  EXPECT_EQ(eventsOf(fake.events, {"mkdir-protected", "protect", "stat", "read", "create", "tool",
                                   "write", "replace"}),
            (EventLog{
                "mkdir-protected " + nonceDirectory,
                "stat " + nonce,
                "create " + nonce,
                "mkdir-protected " + enrollmentDirectory,
                "tool stop DrovanixDeskEnrollment",
                "write " + servicePath + ".new",
                "replace " + servicePath + ".new " + servicePath,
                "write " + msiPath + ".new",
                "replace " + msiPath + ".new " + msiPath,
                "write " + statePath + ".new",
                "replace " + statePath + ".new " + statePath,
                "tool create DrovanixDeskEnrollment binPath= \"" + servicePath +
                    "\" start= auto DisplayName= DrovanixDesk Enrollment",
                "tool start DrovanixDeskEnrollment",
            }));
}

// The enrollment directory of an earlier run is trusted and kept; its files
// are replaced by new file objects, so a handle held on an old one (opened
// before that run protected the directory) reaches only the old file.
TEST_F(ManagedInstallTest, ReinstallationPutsNewFilesInPlaceOfTheOldOnes) {
  ASSERT_FALSE(launch());
  std::vector<std::shared_ptr<testing::FakeNode>> held;
  for (const std::string& path : {servicePath, msiPath, statePath}) {
    held.push_back(fake.files.object(path));
    held.back()->content = "old " + path;
  }
  fake.events.clear();

  ASSERT_FALSE(launch());

  EXPECT_TRUE(eventsOf(fake.events, {"move", "mkdir-protected"}).empty());
  const std::string paths[] = {servicePath, msiPath, statePath};
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i]->content, "old " + paths[i]);
    EXPECT_NE(fake.files.object(paths[i]), held[i]) << paths[i];
  }
  EXPECT_EQ(fileContent(servicePath), fake.helperServiceExecutable);
}

// A directory that a user made before the installation is moved aside with
// what the user put in it; the nonce directory, protected alone, leaves the
// enrollment directory's owner to be judged. (Wine reports every owner as
// the user: only the fake shows a trusted directory beside an untrusted one.)
TEST_F(ManagedInstallTest, EnrollmentDirectoryAUserMadeIsMovedAsideInsideATrustedNonceDirectory) {
  fake.files.addDirectory(enrollmentDirectory);
  fake.files.find(enrollmentDirectory)->owner = testing::userOwner;
  fake.files.addFile(enrollmentDirectory + "\\version.dll", "MZ planted");

  const Error error = launch();

  ASSERT_FALSE(error) << error.text();
  const EventLog moves = eventsOf(fake.events, {"move"});
  ASSERT_EQ(moves.size(), 1u);
  const std::string aside = moves[0].substr(moves[0].rfind(' ') + 1);
  EXPECT_EQ(aside.rfind(enrollmentDirectory + ".untrusted-", 0), 0u) << aside;
  EXPECT_EQ(fileContent(aside + "\\version.dll"), "MZ planted");
  EXPECT_FALSE(fake.files.exists(enrollmentDirectory + "\\version.dll"));
  EXPECT_EQ(fake.files.find(enrollmentDirectory)->appliedRule, directoryRule);
  EXPECT_EQ(fileContent(servicePath), fake.helperServiceExecutable);
  // What went aside is never walked or protected.
  EXPECT_EQ(fake.files.find(aside)->owner, testing::userOwner);
  EXPECT_EQ(fake.files.find(aside + "\\version.dll")->appliedRule, "");
}

TEST_F(ManagedInstallTest, EnrollmentDirectoryThatCannotBeMovedAsideStopsTheRun) {
  fake.files.addDirectory(enrollmentDirectory);
  fake.files.find(enrollmentDirectory)->owner = testing::userOwner;
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "move" ? Error("rename " + path + ": Access is denied.") : Error();
  };
  EXPECT_EQ(launch().text(),
            "create enrollment directory: could not move aside untrusted service state directory: "
            "rename " + enrollmentDirectory + ": Access is denied.");
  EXPECT_EQ(scVerbs(), std::vector<std::string>{});
  EXPECT_FALSE(fake.files.exists(servicePath));
}

TEST_F(ManagedInstallTest, ToolsRunFromTheSystemDirectoryWithOneArgumentEach) {
  ASSERT_FALSE(launch());
  ASSERT_EQ(fake.processes.toolRuns.size(), 3u);
  for (const ToolCall& call : fake.processes.toolRuns) {
    EXPECT_EQ(call.program, "C:\\Windows\\system32\\sc.exe");
  }
  EXPECT_EQ(argumentsOfRun(0), (std::vector<std::string>{"stop", "DrovanixDeskEnrollment"}));
  // The quoted program path and the display name with its space each reach
  // the tool as one argument.
  EXPECT_EQ(argumentsOfRun(1), withVerb("create"));
  EXPECT_EQ(argumentsOfRun(2), (std::vector<std::string>{"start", "DrovanixDeskEnrollment"}));
}

TEST_F(ManagedInstallTest, WritesThePayloadsAndTheStateDocument) {
  ASSERT_FALSE(launch());
  EXPECT_EQ(fileContent(servicePath), fake.helperServiceExecutable);
  EXPECT_EQ(fileContent(msiPath), fake.rustdeskMSI);
  EXPECT_EQ(fake.files.find(servicePath)->mode, 0700u);
  EXPECT_EQ(fake.files.find(msiPath)->mode, 0600u);
  EXPECT_EQ(fake.files.find(statePath)->mode, 0600u);
  EXPECT_EQ(fake.files.find(enrollmentDirectory)->appliedRule,
            "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST_F(ManagedInstallTest, StateDocumentHoldsTheNineMembersCompactAndEscaped) {
  config.relayServer.clear();
  config.token = "tok<en>&" + std::string(32, 'x');
  ASSERT_FALSE(launch());

  const Bytes nonce = fileContent(noncePath()).substr(0, 32);
  std::string escapedNoncePath;
  for (char c : noncePath()) escapedNoncePath += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(fileContent(statePath),
            R"({"api":"https://api.example.com/v1/",)"
            R"("token":"tok\u003cen\u003e\u0026xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",)"
            R"("nonce":")" + nonce + R"(",)"
            R"("noncePath":")" + escapedNoncePath + R"(",)"
            R"("filename":"RustDesk-Licensed-host=id.example.com.exe",)"
            R"("msiPath":"C:\\ProgramData\\DrovanixDesk\\Enrollment\\rustdesk.msi",)"
            R"("idServer":"id.example.com","publicKey":"public-key=","relayServer":""})");

  std::string token;
  std::string relayServer = "unset";
  const std::array<JsonField, 2> fields = {{{"token", &token}, {"relayServer", &relayServer}}};
  ASSERT_FALSE(decodeJsonObject(fileContent(statePath), fields));
  EXPECT_EQ(token, config.token);
  EXPECT_EQ(relayServer, "");
}

TEST_F(ManagedInstallTest, ReinstallationReconfiguresAndRewritesEverything) {
  ASSERT_FALSE(launch());
  const Bytes firstState = fileContent(statePath);
  fake.files.addFile(statePath, firstState + " stale tail of an older document");
  fake.processes.toolRuns.clear();
  scFails("create", 1073, "[SC] CreateService FAILED 1073:\r\n\r\nThe specified service already exists.");

  const Error error = launch();
  ASSERT_FALSE(error) << error.text();
  EXPECT_EQ(scVerbs(), (std::vector<std::string>{"stop", "create", "config", "start"}));
  EXPECT_EQ(argumentsOfRun(2), withVerb("config"));
  // Same token, same nonce file: the document comes out identical.
  EXPECT_EQ(fileContent(statePath), firstState);
  EXPECT_EQ(fake.crypto.randomCalls, 1);
}

TEST_F(ManagedInstallTest, FailedRegistrationQuotesCreateFailureAndBothOutputs) {
  scFails("create", 1073, "  [SC] CreateService FAILED 1073:\r\n\r\nThe specified service already exists.\r\n\r\n");
  scFails("config", 1, "\n[SC] ChangeServiceConfig FAILED 5:\r\n\r\nAccess is denied.\r\n");
  const Error error = launch();
  EXPECT_EQ(error.text(),
            "register enrollment service: exit status 1073 ([SC] CreateService FAILED 1073:\r\n\r\n"
            "The specified service already exists.; [SC] ChangeServiceConfig FAILED 5:\r\n\r\n"
            "Access is denied.)");
  // The create run's failure, not the config run's, is the cause.
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->text(), "exit status 1073");
  EXPECT_EQ(scVerbs(), (std::vector<std::string>{"stop", "create", "config"}));
  // Nothing is rolled back.
  EXPECT_EQ(fileContent(servicePath), fake.helperServiceExecutable);
  EXPECT_TRUE(fake.files.exists(statePath));
}

struct StartFailureCase {
  const char* name;
  std::uint32_t exitCode;
  Bytes output;
  std::string expected;
};

class ManagedStartFailureTest : public ManagedInstallTest,
                                public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(ManagedStartFailureTest, ReportsExitStatusAndExcerpt) {
  scFails("start", GetParam().exitCode, GetParam().output);
  EXPECT_EQ(launch().text(), GetParam().expected);
  EXPECT_EQ(scVerbs(), (std::vector<std::string>{"stop", "create", "start"}));
}

std::string cycle(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Start, ManagedStartFailureTest,
    ::testing::Values(
        StartFailureCase{"Trimmed", 1053, "\r\n[SC] StartService FAILED 1053:\r\n\r\nNo response.\r\n",
                         "start enrollment service: exit status 1053 ([SC] StartService FAILED "
                         "1053:\r\n\r\nNo response.)"},
        StartFailureCase{"OnlyFirst512Bytes", 1, "\r\n  " + cycle(600) + "\r\n",
                         "start enrollment service: exit status 1 (" + cycle(512) + ")"},
        StartFailureCase{"BlankOutputGivesEmptyParentheses", 2, " \r\n\t\r\n",
                         "start enrollment service: exit status 2 ()"},
        StartFailureCase{"LargeCodeInHex", 0xC0000005u, "",
                         "start enrollment service: exit status 0xc0000005 ()"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ExcerptCase {
  const char* name;
  Bytes output;
  Bytes expected;
};

class SafeOutputTest : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(SafeOutputTest, TrimsThenCutsBytes) { EXPECT_EQ(safeOutput(GetParam().output), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Excerpt, SafeOutputTest,
    ::testing::Values(ExcerptCase{"Empty", "", ""}, ExcerptCase{"Blank", " \t\r\n\v\f", ""},
                      ExcerptCase{"InnerLineBreaksKept", "\r\na\r\n\r\nb\r\n", "a\r\n\r\nb"},
                      ExcerptCase{"Exactly512", cycle(512), cycle(512)},
                      ExcerptCase{"CutAfterTrimming", "\n\n\n" + cycle(513), cycle(512)},
                      // Bytes, not characters: the cut may split "é".
                      ExcerptCase{"CutInsideCharacter", std::string(511, 'a') + "\xC3\xA9",
                                  std::string(511, 'a') + "\xC3"},
                      // Code-page output is not UTF-8; its bytes pass unchanged.
                      ExcerptCase{"NonUtf8Kept", "\x85\x81 ok \xA0", "\x85\x81 ok \xA0"},
                      ExcerptCase{"UnicodeSpaceTrimmed", "\xC2\x85\xC2\xA0ok\xE2\x80\x83", "ok"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ManagedInstallTest, MissingToolFailsRegistrationButNotTheStop) {
  fake.processes.missingTools = {"sc.exe"};
  EXPECT_EQ(launch().text(),
            "register enrollment service: exec: \"sc.exe\": executable file not found in %PATH% (; )");
  EXPECT_TRUE(fake.files.exists(statePath));
}

// A program that its service still runs cannot be replaced.
TEST_F(ManagedInstallTest, ServiceProgramWriteIsRetriedWhileTheOldServiceLetsGo) {
  fake.files.fault = [this](const std::string& operation, const std::string& path) {
    return operation == "replace" && path == servicePath && fake.clock.elapsed() < 3s
               ? Error("replace " + path + ": Access is denied.")
               : Error();
  };
  ASSERT_FALSE(launch());
  EXPECT_GE(fake.clock.elapsed(), 3s);
  EXPECT_LT(fake.clock.elapsed(), 4s);
}

TEST_F(ManagedInstallTest, ServiceProgramWriteGivesUpAfterThirtySeconds) {
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "replace" && path == servicePath
               ? Error("replace " + path + ": Access is denied.")
               : Error();
  };
  EXPECT_EQ(launch().text(), "write enrollment service: replace " + servicePath + ": Access is denied.");
  EXPECT_GE(fake.clock.elapsed(), 30s);
  EXPECT_LT(fake.clock.elapsed(), 31s);
  EXPECT_FALSE(fake.files.exists(msiPath));
  EXPECT_EQ(scVerbs(), (std::vector<std::string>{"stop"}));
}

struct StepFailureCase {
  const char* name;
  const char* operation;
  std::string path;
  std::string expected;
};

class ManagedStepFailureTest : public ManagedInstallTest,
                               public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(ManagedStepFailureTest, StopsWithThePrefixedErrorAndRegistersNothing) {
  const StepFailureCase step = GetParam();
  // The operations of the file system and of the state objects differ, so
  // one hook serves both.
  const testing::FaultHook fault = [step](const std::string& operation, const std::string& path) {
    return operation == step.operation && path == step.path
               ? Error(std::string(operation) + " " + path + ": Access is denied.")
               : Error();
  };
  fake.files.fault = fault;
  fake.stateObjects.fault = fault;
  EXPECT_EQ(launch().text(), GetParam().expected);
  for (const std::string& verb : scVerbs()) EXPECT_EQ(verb, "stop");
}

INSTANTIATE_TEST_SUITE_P(
    Step, ManagedStepFailureTest,
    ::testing::Values(
        StepFailureCase{"NonceDirectory", "mkdir-protected", nonceDirectory,
                        "prepare installation nonce: could not create service state directory"},
        StepFailureCase{"EnrollmentDirectory", "mkdir-protected", enrollmentDirectory,
                        "create enrollment directory: could not create service state directory"},
        StepFailureCase{"InstallerPackage", "write", msiPath + ".new",
                        "write RustDesk MSI: write " + msiPath + ".new: Access is denied."},
        StepFailureCase{"StateDocument", "replace", statePath,
                        "write enrollment state: replace " + statePath + ": Access is denied."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ManagedInstallTest, InvalidNonceIsReportedBehindItsPrefix) {
  ASSERT_FALSE(launch());
  fake.files.addFile(noncePath(), "garbage");
  EXPECT_EQ(launch().text(), "prepare installation nonce: saved installation nonce is invalid");
}

TEST_F(ManagedInstallTest, ProgramDataUnavailable) {
  fake.files.programData = "";
  EXPECT_EQ(launch().text(), "prepare installation nonce: Windows ProgramData directory is unavailable");
  EXPECT_TRUE(fake.processes.toolRuns.empty());
}

TEST_F(ManagedInstallTest, InvalidConfigurationIsReportedUnchangedBeforeAnythingIsTouched) {
  config.api = "http://api.example.com/";
  EXPECT_EQ(launch().text(), "managed installation API URL is invalid");
  EXPECT_FALSE(fake.files.exists(nonceDirectory));
  EXPECT_TRUE(fake.processes.toolRuns.empty());
}

TEST_F(ManagedInstallTest, NonElevatedRunAsksForElevationBeforeValidating) {
  fake.elevation.admin = false;
  config.api = "ftp://invalid";
  config.token = "short";
  EXPECT_FALSE(launch());
  EXPECT_EQ(fake.events, (EventLog{"runas " + fake.files.executable + " --managed-elevated"}));
  EXPECT_TRUE(fake.processes.toolRuns.empty());
}

TEST_F(ManagedInstallTest, NonElevatedRunWithTheFlagStops) {
  fake.elevation.admin = false;
  fake.elevation.commandLineArguments.emplace_back("--managed-elevated");
  config.token = "short";
  EXPECT_EQ(launch().text(), "Windows elevation was not granted");
  EXPECT_FALSE(fake.files.exists(nonceDirectory));
}

}  // namespace
}  // namespace drovanix
