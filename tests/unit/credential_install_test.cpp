/*
 * Tests launchCredentialHelper against a FakePlatform whose file system, service manager, state
 * objects, clock, crypto and tool runner each record events and can be made to fail. A run goes
 * through elevation, a check of any existing credential directory and its update document (the
 * gate), stopping existing services, writing the programs and setup document, resetting
 * inheritance with icacls.exe, a final protection pass, and registering and starting two services
 * with sc.exe. The fixture scripts tool exit codes by a short key built from each ToolCall. Each
 * test then checks the recorded events, tool invocations, clock sleeps and file contents.
 * Parameterized suites cover the gate's document cases, recovery settings and every fixed failure
 * text.
 */
#include "core/credential_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace drovanix::testing {
namespace {

// Paths the run is expected to build; every file the tests inspect lives in this directory.
const std::string credentialDirectory = "C:\\ProgramData\\DrovanixDeskCredentials";
const std::string updateDocument = credentialDirectory + "\\update.json";
const std::string setupDocument = credentialDirectory + "\\agent.json";
const std::string helperProgram = credentialDirectory + "\\drovanix-credential-service.exe";
const std::string workerProgram = credentialDirectory + "\\drovanix-update-worker.exe";
// Expected binPath= values for sc.exe: the quoted program path followed by the mode flag that
// service runs with.
const std::string helperCommand = "\"" + helperProgram + "\" --credentials";
const std::string workerCommand = "\"" + workerProgram + "\" --update-worker";
// The sc.exe failure action list: restart after 30000 ms, again after 30000 ms, then after 60000
// ms.
const std::string recoveryActions = "restart/30000/restart/30000/restart/60000";

// Fixed credentials; the setup document test expects both copied into agent.json exactly as given.
const std::string fingerprint = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string token = "tok_0123456789abcdefghijklmnopqrstuv";

// Used as the message of injected faults, so a test can compare the full error text the run
// reports.
constexpr const char* sharingViolation =
    "The process cannot access the file because it is being used by another process.";

constexpr std::uint32_t serviceExists = 1073;  // ERROR_SERVICE_EXISTS, as "sc.exe create" exits

// A configuration the run accepts; failure cases break one field of it, for example by dropping
// the fingerprint's last character.
LauncherConfig credentialsConfig() {
  LauncherConfig config;
  config.mode = "credentials";
  config.api = "https://api.example.com/";
  config.token = token;
  config.deviceId = "desk-7";
  config.keyFingerprint = fingerprint;
  return config;
}

std::string toolName(const ToolCall& call) {
  // Keeps the text after the last backslash; with no backslash, find_last_of returns npos, npos +
  // 1 wraps to 0 and the whole program string is kept.
  return call.program.substr(call.program.find_last_of('\\') + 1);
}

// The tool's file name, then the arguments it received.
std::vector<std::string> invocation(const ToolCall& call) {
  std::vector<std::string> out{toolName(call)};
  // arguments[0] holds the program itself, so copying starts at the second entry to avoid
  // repeating it after the file name.
  out.insert(out.end(), call.arguments.begin() + 1, call.arguments.end());
  return out;
}

// "sc.exe start DrovanixDeskUpdater", "icacls.exe <path>": enough to tell
// every run of the two tools apart.
std::string toolKey(const ToolCall& call) {
  std::string key = toolName(call);
  // sc.exe runs are keyed by verb and service name, icacls.exe runs by path alone, e.g. {prog,
  // "start", "X"} gives "sc.exe start X" and {prog, path, "/reset", "/Q"} gives "icacls.exe " +
  // path; the bound on size stops at shorter argument lists.
  const std::size_t shown = key == "sc.exe" ? 2 : 1;
  for (std::size_t i = 1; i <= shown && i < call.arguments.size(); ++i) {
    key += " " + call.arguments[i];
  }
  return key;
}

// The three icacls.exe runs expected before any sc.exe run, in this order.
const std::vector<std::string> inheritanceResets = {
    "icacls.exe " + helperProgram,
    "icacls.exe " + workerProgram,
    "icacls.exe " + setupDocument,
};

std::vector<std::string> withResets(std::vector<std::string> scRuns) {
  // Prepends the inheritance resets, so tests list only the sc.exe runs they care about.
  scRuns.insert(scRuns.begin(), inheritanceResets.begin(), inheritanceResets.end());
  return scRuns;
}

struct CredentialInstallTest : ::testing::Test {
  CredentialInstallTest() {
    // The callback reads toolExits at call time, so entries a test adds after construction still
    // apply; a key with no entry exits 0 and no tool produces output.
    fake.processes.onTool = [this](const ToolCall& call) {
      auto scripted = toolExits.find(toolKey(call));
      return CapturedRun{"", scripted == toolExits.end() ? 0u : scripted->second};
    };
  }

  // Tests treat a false Error as success and read text() for the message.
  Error run() { return launchCredentialHelper(fake.platform(), config); }

  std::vector<std::string> toolKeys() const {
    std::vector<std::string> keys;
    for (const ToolCall& call : fake.processes.toolRuns) keys.push_back(toolKey(call));
    return keys;
  }

  int count(const std::string& event) const {
    // Counts whole-event matches only, so a prefix of an event is never counted.
    return static_cast<int>(std::count(fake.events.begin(), fake.events.end(), event));
  }

  // What an earlier run leaves behind: both services installed and running
  // (so "create" fails for them) and the files in the credential directory.
  void installEarlierHelper() {
    // The fake's services stop 2 s and 1 s after being asked; together that is the 3 s the
    // replacement test expects to pass before the first write.
    fake.services.services["DrovanixDeskUpdater"].stopsAfter = 2s;
    fake.services.services["DrovanixDeskCredentials"].stopsAfter = 1s;
    // With both creates reporting that the service exists, registration continues with sc.exe
    // config, as the replacement test expects.
    toolExits["sc.exe create DrovanixDeskUpdater"] = serviceExists;
    toolExits["sc.exe create DrovanixDeskCredentials"] = serviceExists;
    fake.files.addDirectory(credentialDirectory);
    fake.files.addFile(helperProgram, "MZ old helper");
    fake.files.addFile(workerProgram, "MZ old helper");
    fake.files.addFile(setupDocument, R"({"nonce":"old"})");
    // Phase "idle" with recoveryRequired false lets the update-recovery gate pass.
    fake.files.addFile(updateDocument, R"({"phase":"idle","recoveryRequired":false})");
  }

  FakePlatform fake;
  LauncherConfig config = credentialsConfig();
  // Exit codes of scripted tool runs by toolKey; every other run exits 0.
  std::map<std::string, std::uint32_t> toolExits;
};

// ---- the whole sequence ----

TEST_F(CredentialInstallTest, FirstInstallationRunsEveryStepInOrder) {
  ASSERT_FALSE(run());

  // eventsOf keeps only events starting with the given prefixes. No "stop" appears because no
  // service exists yet, and the second directory protection follows the icacls.exe resets, which
  // themselves are tool events filtered out here.
  EXPECT_EQ(eventsOf(fake.events, {"mkdir-protected", "protect", "stat", "open-service", "stop",
                                   "write", "replace"}),
            (EventLog{
                "mkdir-protected " + credentialDirectory,  // protected from its creation
                "stat " + updateDocument,
                "open-service DrovanixDeskUpdater",
                "open-service DrovanixDeskCredentials",
                "protect " + credentialDirectory,  // the tree, still empty
                "write " + helperProgram + ".new",
                "replace " + helperProgram + ".new " + helperProgram,
                "write " + workerProgram + ".new",
                "replace " + workerProgram + ".new " + workerProgram,
                "write " + setupDocument + ".new",
                "replace " + setupDocument + ".new " + setupDocument,
                "protect " + credentialDirectory,  // the tree again, after the reset
                "protect " + setupDocument,
                "protect " + helperProgram,
                "protect " + workerProgram,
            }));
  // The reset runs between the writes and the last protection pass, the
  // registration after it.
  const EventLog order = eventsOf(fake.events, {"replace", "tool", "protect"});
  // Tool events carry the arguments after the program, so the first icacls.exe reset shows as
  // "tool <path> /reset /Q".
  const auto firstReset = std::find(order.begin(), order.end(), "tool " + helperProgram + " /reset /Q");
  ASSERT_NE(firstReset, order.end());
  EXPECT_EQ(*(firstReset - 1), "replace " + setupDocument + ".new " + setupDocument);
  // The three resets are consecutive, so the event three places after the first one is the tree
  // protection that follows them.
  EXPECT_EQ(*(firstReset + 3), "protect " + credentialDirectory);
  // rfind with position 0 is a starts-with test: the last of these events must be an sc.exe start,
  // after all protection.
  EXPECT_EQ(order.back().rfind("tool start", 0), 0u);

  using Args = std::vector<std::string>;
  std::vector<Args> invocations;
  for (const ToolCall& call : fake.processes.toolRuns) invocations.push_back(invocation(call));
  // The credential helper is created, given recovery settings and started before the update
  // supervisor gets the same three steps; each create runs the service as LocalSystem with
  // automatic start.
  EXPECT_EQ(invocations,
            (std::vector<Args>{
                {"icacls.exe", helperProgram, "/reset", "/Q"},
                {"icacls.exe", workerProgram, "/reset", "/Q"},
                {"icacls.exe", setupDocument, "/reset", "/Q"},
                {"sc.exe", "create", "DrovanixDeskCredentials", "binPath=", helperCommand, "start=",
                 "auto", "obj=", "LocalSystem", "DisplayName=", "DrovanixDesk Credentials"},
                {"sc.exe", "failure", "DrovanixDeskCredentials", "reset=", "86400", "actions=",
                 recoveryActions},
                {"sc.exe", "start", "DrovanixDeskCredentials"},
                {"sc.exe", "create", "DrovanixDeskUpdater", "binPath=", workerCommand, "start=",
                 "auto", "obj=", "LocalSystem", "DisplayName=", "DrovanixDesk Update Recovery"},
                {"sc.exe", "failure", "DrovanixDeskUpdater", "reset=", "86400", "actions=",
                 recoveryActions},
                {"sc.exe", "start", "DrovanixDeskUpdater"},
            }));
  for (const ToolCall& call : fake.processes.toolRuns) {
    // Every tool is run by its full system32 path rather than by a bare name.
    EXPECT_EQ(call.program.rfind("C:\\Windows\\system32\\", 0), 0u) << call.program;
  }

  // Both installed programs receive the same executable bytes, supplied by the fake.
  EXPECT_EQ(fake.files.find(helperProgram)->content, fake.helperServiceExecutable);
  EXPECT_EQ(fake.files.find(workerProgram)->content, fake.helperServiceExecutable);
  EXPECT_EQ(fake.files.find(helperProgram)->mode, 0700u);
  EXPECT_EQ(fake.files.find(workerProgram)->mode, 0700u);
  EXPECT_EQ(fake.files.find(setupDocument)->mode, 0600u);
  EXPECT_TRUE(fake.clock.sleeps.empty()) << "nothing failed, so nothing waited";
  // Zero open handles means every service and state-object handle opened during the run was
  // closed.
  EXPECT_EQ(fake.services.openHandles, 0);
  EXPECT_EQ(fake.stateObjects.openHandles, 0);
}

TEST_F(CredentialInstallTest, ReplacementStopsBothServicesFirstAndReconfiguresThem) {
  installEarlierHelper();
  Clock::Duration firstWriteAt{-1};
  // firstWriteAt starts negative so only the first open of the helper's ".new" file records a
  // time.
  fake.files.fault = [&](const std::string& operation, const std::string& path) {
    if (operation == "open" && path == helperProgram + ".new" && firstWriteAt < Clock::Duration{0}) {
      firstWriteAt = fake.clock.elapsed();
    }
    return Error();
  };
  // Handles that anyone held on the old files reach only the old files.
  const std::shared_ptr<FakeNode> oldSetup = fake.files.object(setupDocument);
  const std::shared_ptr<FakeNode> oldHelper = fake.files.object(helperProgram);

  ASSERT_FALSE(run());

  // Only the directory itself and "update.json" are protected before the
  // services are stopped.
  const EventLog beforeStop(fake.events.begin(),
                            std::find(fake.events.begin(), fake.events.end(), "open-manager"));
  EXPECT_EQ(eventsOf(beforeStop, {"protect", "read"}),
            (EventLog{"protect " + credentialDirectory, "protect " + updateDocument,
                      "read " + updateDocument}));

  // The update supervisor is stopped before the credential helper, and every replace waits for
  // both stops.
  EXPECT_EQ(eventsOf(fake.events, {"stop", "replace"}),
            (EventLog{"stop DrovanixDeskUpdater", "stop DrovanixDeskCredentials",
                      "replace " + helperProgram + ".new " + helperProgram,
                      "replace " + workerProgram + ".new " + workerProgram,
                      "replace " + setupDocument + ".new " + setupDocument}));
  EXPECT_GE(firstWriteAt, 3s) << "the writes waited for both services to stop";
  EXPECT_EQ(fake.services.services["DrovanixDeskUpdater"].state, serviceStopped);
  EXPECT_EQ(fake.services.services["DrovanixDeskCredentials"].state, serviceStopped);

  // Each create is followed by config because create reports the service already exists.
  EXPECT_EQ(toolKeys(), withResets({
                            "sc.exe create DrovanixDeskCredentials",
                            "sc.exe config DrovanixDeskCredentials",
                            "sc.exe failure DrovanixDeskCredentials",
                            "sc.exe start DrovanixDeskCredentials",
                            "sc.exe create DrovanixDeskUpdater",
                            "sc.exe config DrovanixDeskUpdater",
                            "sc.exe failure DrovanixDeskUpdater",
                            "sc.exe start DrovanixDeskUpdater",
                        }));
  // "config" repeats "create"'s settings word for word.
  const auto& runs = fake.processes.toolRuns;
  // Runs 0 to 2 are the resets, so the helper's create is run 3 and its config run 4; the
  // supervisor's are runs 7 and 8.
  for (std::size_t create : {3u, 7u}) {
    // Skipping the program and the verb leaves the service name and eight setting tokens, the nine
    // entries checked below.
    std::vector<std::string> created(runs[create].arguments.begin() + 2, runs[create].arguments.end());
    std::vector<std::string> configured(runs[create + 1].arguments.begin() + 2,
                                        runs[create + 1].arguments.end());
    EXPECT_EQ(configured, created);
    EXPECT_EQ(created.size(), 9u);
  }

  EXPECT_EQ(fake.files.find(helperProgram)->content, fake.helperServiceExecutable);
  EXPECT_EQ(fake.files.find(workerProgram)->content, fake.helperServiceExecutable);
  EXPECT_EQ(fake.files.find(setupDocument)->content.find("\"old\""), std::string::npos);
  // The gate reads update.json but the run never rewrites it.
  EXPECT_EQ(fake.files.find(updateDocument)->content, R"({"phase":"idle","recoveryRequired":false})");
  EXPECT_EQ(oldSetup->content, R"({"nonce":"old"})");
  EXPECT_EQ(oldHelper->content, "MZ old helper");
  EXPECT_NE(fake.files.object(setupDocument), oldSetup);
  EXPECT_NE(fake.files.object(helperProgram), oldHelper);
}

// A credential directory that a user made is never adopted, and so neither
// is what the user put in it: an "update.json" that would block the run, a
// library beside the programs. (Wine reports every owner as the user; only
// the fake shows the decision for both kinds of owner.)
TEST_F(CredentialInstallTest, DirectoryAUserMadeIsMovedAsideWithWhatItHolds) {
  // A user-owned directory holding an update.json that would block the gate ("installing") and a
  // planted library.
  fake.files.addDirectory(credentialDirectory);
  fake.files.find(credentialDirectory)->owner = userOwner;
  fake.files.addFile(updateDocument, R"({"phase":"installing"})");
  fake.files.addFile(credentialDirectory + "\\version.dll", "MZ planted");

  const Error error = run();

  ASSERT_FALSE(error) << error.text();
  const EventLog moves = eventsOf(fake.events, {"move"});
  ASSERT_EQ(moves.size(), 1u);
  // Only the prefix is checked because the text after ".untrusted-" is not fixed by the test.
  EXPECT_EQ(moves[0].rfind("move " + credentialDirectory + " " + credentialDirectory + ".untrusted-", 0),
            0u)
      << moves[0];
  // After the move the new directory holds only the three written files, so neither the planted
  // library nor the blocking update.json came with it.
  EXPECT_EQ(fake.files.pathsUnder(credentialDirectory),
            (std::vector<std::string>{credentialDirectory, setupDocument, helperProgram, workerProgram}));
  // The recreated directory belongs to the Administrators owner, not the user.
  EXPECT_EQ(fake.files.find(credentialDirectory)->owner, administratorsOwner);
  EXPECT_EQ(count("tool start DrovanixDeskUpdater"), 1);
}

TEST_F(CredentialInstallTest, DirectoryAUserMadeThatCannotBeMovedEndsTheRunBeforeTheServices) {
  installEarlierHelper();
  fake.files.find(credentialDirectory)->owner = userOwner;
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    // Every move fails with a sharing violation, so the untrusted directory cannot be set aside.
    return operation == "move" ? Error("rename " + path + ": " + sharingViolation) : Error();
  };

  // The underlying rename error is appended to the fixed text.
  EXPECT_EQ(run().text(), "could not move aside untrusted service state directory: rename " +
                              credentialDirectory + ": " + sharingViolation);

  EXPECT_EQ(count("open-manager"), 0);
  EXPECT_TRUE(eventsOf(fake.events, {"write", "replace", "tool", "protect"}).empty());
  // The earlier setup document keeps its old content because nothing was written.
  EXPECT_EQ(fake.files.find(setupDocument)->content, R"({"nonce":"old"})");
}

// ---- the setup document ----

bool isBase64UrlCharacter(char c) {
  // The URL-safe base64 alphabet; '+', '/' and '=' padding all fail this check.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

TEST_F(CredentialInstallTest, SetupDocumentHoldsFiveMembersInOrderOnOneLine) {
  config.deviceId = "desk \"7\" <a&b>";

  ASSERT_FALSE(run());

  // The five members appear in the order api, deviceId, keyFingerprint, nonce, token, with no
  // whitespace between them.
  const std::string prefix = R"({"api":"https://api.example.com/","deviceId":"desk \"7\" \u003ca\u0026b\u003e","keyFingerprint":")" +
                             fingerprint + R"(","nonce":")";
  const std::string suffix = R"(","token":")" + token + R"("})";
  const std::string written = fake.files.find(setupDocument)->content;
  // The size check comes first so the substring below lines up: prefix, 43 nonce characters, then
  // suffix.
  ASSERT_EQ(written.size(), prefix.size() + 43 + suffix.size()) << written;
  const std::string nonce = written.substr(prefix.size(), 43);
  EXPECT_EQ(written, prefix + nonce + suffix);
  EXPECT_TRUE(std::all_of(nonce.begin(), nonce.end(), isBase64UrlCharacter)) << nonce;
}

TEST_F(CredentialInstallTest, EveryRunWritesAFreshNonce) {
  ASSERT_FALSE(run());
  const std::string first = fake.files.find(setupDocument)->content;
  // The second run finds the first run's directory and files and replaces them.
  ASSERT_FALSE(run());
  const std::string second = fake.files.find(setupDocument)->content;

  // Equal sizes but different content: only the nonce changes between runs, and each run draws
  // randomness once.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  EXPECT_EQ(fake.crypto.randomCalls, 2);
}

TEST_F(CredentialInstallTest, SetupDocumentIsWrittenOnceWithoutRetry) {
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    // Only the write of the setup document's temporary file fails.
    return operation == "write" && path == setupDocument + ".new" ? Error("write failed: disk full")
                                                                    : Error();
  };

  // The fixed text does not include the underlying "disk full" message.
  EXPECT_EQ(run().text(), "could not write helper setup");
  EXPECT_EQ(count("write " + setupDocument + ".new"), 1);
  // The failed temporary file is removed, and no tool runs and no sleep happens, because a setup
  // write is not retried.
  EXPECT_FALSE(fake.files.exists(setupDocument + ".new"));
  EXPECT_TRUE(fake.clock.sleeps.empty());
  EXPECT_TRUE(fake.processes.toolRuns.empty());
}

// ---- waiting for the directory to accept protection again ----

TEST_F(CredentialInstallTest, ProtectionSucceedingOnALaterAttemptLetsTheRunGoOn) {
  int directoryLocks = 0;
  Clock::Duration firstWriteAt{-1};
  fake.stateObjects.fault = [&](const std::string& operation, const std::string& path) {
    // The first lock is the directory's own protection before the gate; the
    // next three are the first attempts after the services stopped.
    if (operation == "lock" && path == credentialDirectory && ++directoryLocks >= 2 &&
        directoryLocks <= 4) {
      // Locks two to four fail, so the fourth attempt after the services stopped succeeds.
      return Error(sharingViolation);
    }
    return Error();
  };
  fake.files.fault = [&](const std::string& operation, const std::string& path) {
    if (operation == "open" && path == helperProgram + ".new") firstWriteAt = fake.clock.elapsed();
    return Error();
  };

  EXPECT_FALSE(run());

  // Three failed attempts each wait 250 ms, so the successful fourth attempt and the first write
  // both happen at 750 ms.
  EXPECT_EQ(fake.clock.sleeps, std::vector<Clock::Duration>(3, 250ms));
  EXPECT_EQ(firstWriteAt, 750ms);
  EXPECT_EQ(directoryLocks, 6) << "one lock before the gate, four attempts, one final pass";
}

TEST_F(CredentialInstallTest, ProtectionStillFailingAfterFiveSecondsEndsWithTheLastError) {
  int directoryLocks = 0;
  fake.stateObjects.fault = [&](const std::string& operation, const std::string& path) {
    // Faults only the directory; its first lock, before the gate, always succeeds.
    if (path != credentialDirectory) return Error();
    if (operation == "lock") ++directoryLocks;
    if (directoryLocks < 2) return Error();
    // Earlier attempts fail one way, the one at the deadline another, so the
    // error shows which attempt it came from.
    const bool atDeadline = fake.clock.elapsed() >= 5s;
    // Before 5 s the lock succeeds but the inspection fails; at 5 s the lock itself fails, so the
    // reported text shows which attempt it came from.
    if (operation == (atDeadline ? "lock" : "inspect")) return Error(sharingViolation);
    return Error();
  };

  // The text comes from the lock failure at the deadline, the last attempt, not from the earlier
  // inspection failures.
  EXPECT_EQ(run().text(), "could not lock service state for inspection");

  // Twenty waits of 250 ms reach exactly 5 s, giving 21 attempts.
  EXPECT_EQ(fake.clock.sleeps, std::vector<Clock::Duration>(20, 250ms));
  EXPECT_EQ(fake.clock.elapsed(), 5s);
  EXPECT_EQ(directoryLocks - 1, 21) << "attempts at 0 s, 0.25 s, ... 5 s";
  EXPECT_TRUE(eventsOf(fake.events, {"write", "tool"}).empty());
}

// ---- failures after the files are written ----

TEST_F(CredentialInstallTest, InheritanceResetStopsAtTheFirstFailingFile) {
  // The second reset exits non-zero.
  toolExits["icacls.exe " + workerProgram] = 5;

  EXPECT_EQ(run().text(), "could not secure helper file inheritance");

  // The third reset, for agent.json, never runs.
  EXPECT_EQ(toolKeys(), (std::vector<std::string>{inheritanceResets[0], inheritanceResets[1]}));
  EXPECT_EQ(fake.files.find(setupDocument)->content.rfind("{\"api\":", 0), 0u)
      << "agent.json was written before the reset began";
  // With the reset failed, the final protection pass never reaches the setup document.
  EXPECT_EQ(count("protect " + setupDocument), 0);
}

// failingRun is the toolKey scripted to exit 1; scRuns lists the sc.exe keys expected after the
// resets.
struct RecoveryFailureCase {
  const char* name;
  std::string failingRun;
  const char* error;  // nullptr: the run succeeds
  std::vector<std::string> scRuns;

  friend void PrintTo(const RecoveryFailureCase& c, std::ostream* out) { *out << c.name; }
};

struct RecoveryFailureTest : CredentialInstallTest,
                             ::testing::WithParamInterface<RecoveryFailureCase> {};

// A failing recovery setting for the credential helper is passed over and the run goes on; the
// same failure for the update supervisor ends the run before its start.
TEST_P(RecoveryFailureTest, OnlyTheSupervisorsRecoverySettingsAreRequired) {
  toolExits[GetParam().failingRun] = 1;

  const Error error = run();

  // A null error in the case means success, compared as empty text.
  EXPECT_EQ(error.text(), GetParam().error ? GetParam().error : "");
  EXPECT_EQ(toolKeys(), withResets(GetParam().scRuns));
}

INSTANTIATE_TEST_SUITE_P(
    Services, RecoveryFailureTest,
    ::testing::Values(
        RecoveryFailureCase{"CredentialHelper",
                            "sc.exe failure DrovanixDeskCredentials",
                            nullptr,
                            {"sc.exe create DrovanixDeskCredentials",
                             "sc.exe failure DrovanixDeskCredentials",
                             "sc.exe start DrovanixDeskCredentials",
                             "sc.exe create DrovanixDeskUpdater",
                             "sc.exe failure DrovanixDeskUpdater",
                             "sc.exe start DrovanixDeskUpdater"}},
        RecoveryFailureCase{"UpdateSupervisor",
                            "sc.exe failure DrovanixDeskUpdater",
                            "could not configure update recovery",
                            {"sc.exe create DrovanixDeskCredentials",
                             "sc.exe failure DrovanixDeskCredentials",
                             "sc.exe start DrovanixDeskCredentials",
                             "sc.exe create DrovanixDeskUpdater",
                             "sc.exe failure DrovanixDeskUpdater"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CredentialInstallTest, UnregistrableSupervisorLeavesTheCredentialHelperRunning) {
  // A create failure with a code other than "exists" still leads to config, and config's failure
  // then ends the run.
  toolExits["sc.exe create DrovanixDeskUpdater"] = 1;
  toolExits["sc.exe config DrovanixDeskUpdater"] = 1060;

  EXPECT_EQ(run().text(), "could not register update supervisor");

  // The credential helper was already started and is not undone when the supervisor cannot be
  // registered.
  EXPECT_EQ(toolKeys(), withResets({"sc.exe create DrovanixDeskCredentials",
                                    "sc.exe failure DrovanixDeskCredentials",
                                    "sc.exe start DrovanixDeskCredentials",
                                    "sc.exe create DrovanixDeskUpdater",
                                    "sc.exe config DrovanixDeskUpdater"}));
}

// ---- the update-recovery gate ----

struct GateCase {
  const char* name;
  // Places whatever the case needs under the existing credential directory before the run.
  std::function<void(FakeFileSystem&)> place;
  const char* error;  // nullptr: the gate passes

  friend void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }
};

struct UpdateRecoveryGateTest : CredentialInstallTest, ::testing::WithParamInterface<GateCase> {};

TEST_P(UpdateRecoveryGateTest, RefusesUnfinishedOrUnreadableUpdates) {
  fake.files.addDirectory(credentialDirectory);
  GetParam().place(fake.files);
  // Snapshots taken before the run: a refused gate must leave every path and the document's bytes
  // as they were.
  const std::vector<std::string> before = fake.files.pathsUnder(credentialDirectory);
  const FakeNode* document = fake.files.find(updateDocument);
  const Bytes content = document ? document->content : Bytes();

  const Error error = run();

  if (GetParam().error == nullptr) {
    EXPECT_FALSE(error) << error.text();
    // A passing gate lets the run go on to the supervisor's start.
    EXPECT_EQ(count("tool start DrovanixDeskUpdater"), 1);
    return;
  }
  EXPECT_EQ(error.text(), GetParam().error);
  // A refusal happens before the service manager is opened, and nothing is written, run, removed
  // or moved.
  EXPECT_EQ(count("open-manager"), 0) << "the services were touched";
  EXPECT_TRUE(eventsOf(fake.events, {"write", "tool", "remove", "remove-tree", "move"}).empty());
  EXPECT_EQ(fake.files.pathsUnder(credentialDirectory), before);
  if (document) {
    EXPECT_EQ(fake.files.find(updateDocument)->content, content);
  }
}

// An update.json holding exactly the given bytes.
std::function<void(FakeFileSystem&)> document(const std::string& content) {
  return [content](FakeFileSystem& files) { files.addFile(updateDocument, content); };
}

// An idle update.json, which would pass, with one node attribute then changed, so any refusal
// comes from that attribute.
std::function<void(FakeFileSystem&)> documentWith(const std::function<void(FakeNode&)>& change) {
  return [change](FakeFileSystem& files) {
    files.addFile(updateDocument, R"({"phase":"idle"})");
    change(*files.find(updateDocument));
  };
}

// An update.json of "{}", which would pass, whose given operation fails, so the refusal comes from
// the failure alone.
std::function<void(FakeFileSystem&)> failing(const std::string& failingOperation) {
  return [failingOperation](FakeFileSystem& files) {
    files.addFile(updateDocument, "{}");
    files.fault = [failingOperation](const std::string& operation, const std::string& path) {
      return operation == failingOperation && path == updateDocument ? Error("Access is denied.")
                                                                     : Error();
    };
  };
}

// Refusals of readable document content and refusals from failing to examine the file.
constexpr const char* blocked = "complete software update recovery before replacing bootstrap";
constexpr const char* uninspectable = "could not inspect update recovery state";

// Absent, empty-object, top-level null, other-phase, null-member and differently cased values
// pass. Member names match regardless of case ("PHASE" still blocks), values only exactly
// ("Installing" passes). Content that is not a single JSON object, or with wrongly typed members,
// blocks, even an empty file.
INSTANTIATE_TEST_SUITE_P(
    Documents, UpdateRecoveryGateTest,
    ::testing::Values(
        GateCase{"NoDocument", [](FakeFileSystem&) {}, nullptr},
        GateCase{"EmptyObject", document("{}"), nullptr},
        GateCase{"TopLevelNull", document("null"), nullptr},
        GateCase{"OtherPhase", document(R"({"phase":"done","recoveryRequired":false})"), nullptr},
        GateCase{"PhaseInOtherCase", document(R"({"phase":"Installing"})"), nullptr},
        GateCase{"NullMembers", document(R"({"phase":null,"recoveryRequired":null})"), nullptr},
        GateCase{"EmptyFile", document(""), blocked},
        GateCase{"ByteOrderMark", document("\xEF\xBB\xBF{}"), blocked},
        GateCase{"Array", document(R"([{"phase":"done"}])"), blocked},
        GateCase{"TextFlag", document(R"({"recoveryRequired":"false"})"), blocked},
        GateCase{"NumberPhase", document(R"({"phase":0})"), blocked},
        GateCase{"TrailingText", document(R"({"phase":"done"}x)"), blocked},
        GateCase{"Installing", document(R"({"phase":"installing"})"), blocked},
        GateCase{"RebootRequired", document(R"({"phase":"reboot_required"})"), blocked},
        GateCase{"InstallingNameInCapitals", document(R"({"PHASE":"installing"})"), blocked},
        GateCase{"RebootRequiredNameInCapitals", document(R"({"Phase":"reboot_required"})"),
                 blocked},
        GateCase{"RecoveryRequired", document(R"({"phase":"done","recoveryRequired":true})"),
                 blocked},
        GateCase{"Directory",
                 [](FakeFileSystem& files) { files.addDirectory(updateDocument); }, uninspectable},
        GateCase{"StatusUnavailable", failing("stat"), uninspectable},
        GateCase{"Unreadable", failing("read"), uninspectable},
        // Wine shows no reparse attribute for a link to a file, so the
        // refusal of a link is covered here only.
        GateCase{"ReparsePoint",
                 documentWith([](FakeNode& node) { node.extraAttributes = fileAttributeReparsePoint; }),
                 "service state contains an unsafe reparse point"},
        GateCase{"HardLink", documentWith([](FakeNode& node) { node.numberOfLinks = 2; }),
                 "service state contains an unsafe hard link"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CredentialInstallTest, GateProtectsTheDocumentBeforeReadingIt) {
  fake.files.addDirectory(credentialDirectory);
  fake.files.addFile(updateDocument, "{}");

  ASSERT_FALSE(run());

  const EventLog gate(fake.events.begin(),
                      std::find(fake.events.begin(), fake.events.end(), "open-manager"));
  // The directory is locked and protected first; the document is then checked, locked and
  // protected before it is read.
  EXPECT_EQ(eventsOf(gate, {"stat", "lock", "protect", "read"}),
            (EventLog{"lock " + credentialDirectory, "protect " + credentialDirectory,
                      "stat " + updateDocument, "lock " + updateDocument,
                      "protect " + updateDocument, "read " + updateDocument}));
}

// ---- elevation ----

TEST_F(CredentialInstallTest, UnelevatedRunRelaunchesBeforeLookingAtTheConfiguration) {
  fake.elevation.admin = false;
  // An address that differs from the usual configuration; the run relaunches before the
  // configuration is looked at.
  config.api = "http://not-accepted";

  EXPECT_FALSE(run());

  // Relaunching elevated is the only event, and it counts as success.
  EXPECT_EQ(fake.events,
            (EventLog{"runas C:\\Apps\\drovanix-quick-support.exe --managed-elevated"}));
}

TEST_F(CredentialInstallTest, ElevatedRunProceedsWhetherOrNotItCarriesTheFlag) {
  // An elevated process carrying the relaunch flag proceeds as normal.
  fake.elevation.commandLineArguments.emplace_back("--managed-elevated");

  EXPECT_FALSE(run());

  EXPECT_EQ(count("runas C:\\Apps\\drovanix-quick-support.exe --managed-elevated"), 0);
  EXPECT_EQ(count("tool start DrovanixDeskUpdater"), 1);
}

// ---- every fixed failure text ----

struct FailureCase {
  const char* name;
  std::function<void(CredentialInstallTest&)> arrange;
  std::string error;
  // Failures before the services are stopped leave services and files alone.
  bool beforeStop;

  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

struct CredentialFailureTest : CredentialInstallTest, ::testing::WithParamInterface<FailureCase> {};

TEST_P(CredentialFailureTest, EndsWithItsText) {
  GetParam().arrange(*this);

  EXPECT_EQ(run().text(), GetParam().error);

  // Failures marked beforeStop leave the service manager unopened and write and run nothing.
  if (GetParam().beforeStop) {
    EXPECT_EQ(count("open-manager"), 0);
    EXPECT_TRUE(eventsOf(fake.events, {"write", "tool"}).empty());
  }
}

FailureCase fileFault(const char* name, const std::string& operation, const std::string& path,
                      std::string error, bool beforeStop = false) {
  return {name,
          [operation, path](CredentialInstallTest& test) {
            // The injected message names the operation and path, but the expected texts from this
            // helper are fixed and do not include it.
            test.fake.files.fault = [operation, path](const std::string& op, const std::string& at) {
              return op == operation && at == path ? Error(op + " " + at + ": Access is denied.")
                                                   : Error();
            };
          },
          std::move(error), beforeStop};
}

FailureCase toolExit(const char* name, const std::string& key, std::uint32_t code,
                     std::string error) {
  // Scripts one tool run's exit code; all such failures come after the services are stopped.
  return {name, [key, code](CredentialInstallTest& test) { test.toolExits[key] = code; },
          std::move(error), false};
}

FailureCase registrationFails(const char* name, const std::string& service, std::string error) {
  return {name,
          [service](CredentialInstallTest& test) {
            // Create reports the service already exists, so registration falls to config, which
            // then fails.
            test.toolExits["sc.exe create " + service] = serviceExists;
            test.toolExits["sc.exe config " + service] = 1;
          },
          std::move(error), false};
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CredentialFailureTest,
    ::testing::Values(
        FailureCase{"NotElevatedDespiteTheFlag",
                    [](CredentialInstallTest& test) {
                      test.fake.elevation.admin = false;
                      // Already relaunched yet still not elevated: the run ends instead of
                      // relaunching again.
                      test.fake.elevation.commandLineArguments.emplace_back("--managed-elevated");
                    },
                    "Windows elevation was not granted", true},
        FailureCase{"ElevationDeclined",
                    [](CredentialInstallTest& test) {
                      test.fake.elevation.admin = false;
                      // The expected text names the first value as the ShellExecute code and
                      // carries the message for the second.
                      test.fake.elevation.shellExecute = {5, 1223};
                    },
                    "request Windows elevation (ShellExecute code 5): The operation was canceled "
                    "by the user.",
                    true},
        FailureCase{"InvalidConfiguration",
                    [](CredentialInstallTest& test) { test.config.keyFingerprint.pop_back(); },
                    "credential helper configuration is invalid", true},
        FailureCase{"ProgramDataUnknown",
                    [](CredentialInstallTest& test) { test.fake.files.programData.reset(); },
                    "Windows ProgramData is unavailable", true},
        FailureCase{"ProgramDataEmpty",
                    [](CredentialInstallTest& test) { test.fake.files.programData = ""; },
                    "Windows ProgramData is unavailable", true},
        FailureCase{"FileInPlaceOfTheDirectory",
                    [](CredentialInstallTest& test) { test.fake.files.addFile(credentialDirectory, "x"); },
                    "could not create helper directory", true},
        FailureCase{"DirectoryNotCreated",
                    [](CredentialInstallTest& test) {
                      test.fake.stateObjects.fault = [](const std::string& op, const std::string& at) {
                        return op == "mkdir-protected" ? Error("mkdir " + at + ": Access is denied.")
                                                       : Error();
                      };
                    },
                    "could not create helper directory", true},
        FailureCase{"DirectoryNotProtected",
                    [](CredentialInstallTest& test) {
                      test.fake.files.addDirectory(credentialDirectory);
                      // The protection call returns without applying, which the run treats as
                      // failure.
                      test.fake.stateObjects.protectOutcome[credentialDirectory] =
                          ProtectionOutcome::notApplied;
                    },
                    "could not restrict service state to Administrators and LocalSystem", true},
        FailureCase{"ServiceManagerUnavailable",
                    [](CredentialInstallTest& test) {
                      test.fake.services.fault = [](const std::string& op, const std::string&) {
                        return op == "open-manager" ? Error("Access is denied.") : Error();
                      };
                    },
                    "could not inspect existing helper services", false},
        fileFault("HelperProgramUnwritable", "open", helperProgram + ".new",
                  "could not write credential helper service"),
        fileFault("WorkerProgramUnwritable", "replace", workerProgram,
                  "could not write update recovery supervisor"),
        FailureCase{"RandomSourceFails",
                    [](CredentialInstallTest& test) {
                      test.fake.crypto.randomError = Error("Provider could not perform the action.");
                    },
                    "could not create helper nonce", false},
        fileFault("SetupDocumentUnwritable", "replace", setupDocument, "could not write helper setup"),
        FailureCase{"IcaclsMissing",
                    [](CredentialInstallTest& test) { test.fake.processes.missingTools = {"icacls.exe"}; },
                    "could not secure helper file inheritance", false},
        toolExit("IcaclsFailsOnTheFirstFile", "icacls.exe " + helperProgram, 1,
                 "could not secure helper file inheritance"),
        toolExit("IcaclsFailsOnTheSetupDocument", "icacls.exe " + setupDocument, 1,
                 "could not secure helper file inheritance"),
        FailureCase{"FinalProtectionFails",
                    [](CredentialInstallTest& test) {
                      // Only the setup document's protection fails in the final pass.
                      test.fake.stateObjects.protectOutcome[setupDocument] =
                          ProtectionOutcome::notApplied;
                    },
                    "could not restrict service state to Administrators and LocalSystem", false},
        FailureCase{"ScMissing",
                    [](CredentialInstallTest& test) { test.fake.processes.missingTools = {"sc.exe"}; },
                    "could not register credential helper service", false},
        registrationFails("HelperNotRegistered", "DrovanixDeskCredentials",
                          "could not register credential helper service"),
        toolExit("HelperDoesNotStart", "sc.exe start DrovanixDeskCredentials", 1053,
                 "could not start credential helper service"),
        registrationFails("SupervisorNotRegistered", "DrovanixDeskUpdater",
                          "could not register update supervisor"),
        toolExit("SupervisorRecoveryNotSet", "sc.exe failure DrovanixDeskUpdater", 1,
                 "could not configure update recovery"),
        toolExit("SupervisorDoesNotStart", "sc.exe start DrovanixDeskUpdater", 0x80070005u,
                 "could not start update supervisor")),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CredentialInstallTest, SupervisorThatWillNotStopLeavesTheCredentialHelperAlone) {
  installEarlierHelper();
  // Clearing stopsAfter makes the update supervisor never stop.
  fake.services.services["DrovanixDeskUpdater"].stopsAfter.reset();

  EXPECT_EQ(run().text(), "existing helper service did not stop");

  // The credential helper is never opened once the supervisor fails to stop, so it keeps running
  // with its old program.
  EXPECT_EQ(count("open-service DrovanixDeskCredentials"), 0);
  EXPECT_EQ(fake.services.services["DrovanixDeskCredentials"].state, serviceRunning);
  EXPECT_EQ(fake.files.find(helperProgram)->content, "MZ old helper");
}

TEST_F(CredentialInstallTest, UnwritableProgramIsRetriedForThirtySeconds) {
  // Every replace of the worker program fails, so it is retried until the limit.
  fake.files.fault = [](const std::string& op, const std::string& at) {
    return op == "replace" && at == workerProgram ? Error("replace " + at + ": Access is denied.")
                                                  : Error();
  };

  EXPECT_EQ(run().text(), "could not write update recovery supervisor");

  // The retries last at least 30 s and end before 31 s.
  EXPECT_GE(fake.clock.elapsed(), 30s);
  EXPECT_LT(fake.clock.elapsed(), 31s);
  // The setup document comes after the worker program, so it is never written.
  EXPECT_FALSE(fake.files.exists(setupDocument));
}

}  // namespace
}  // namespace drovanix::testing
