#include "core/credential_install.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/claim_nonce.h"
#include "core/credentials_config.h"
#include "core/elevation_gate.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/service_control.h"
#include "core/state_file.h"
#include "core/state_protection.h"

namespace drovanix {

namespace {

// The directory is named after the credential helper service it belongs to.
constexpr const char* credentialDirectoryName = "DrovanixDeskCredentials";
constexpr const char* updateDocumentName = "update.json";
constexpr const char* setupDocumentName = "agent.json";

// The services have just been stopped; their processes may still hold the
// directory's files open for a moment.
constexpr std::chrono::seconds protectionTimeout{5};
constexpr std::chrono::milliseconds protectionPoll{250};

constexpr std::size_t helperNonceBytes = 32;

// Reset the failure count after a quiet day; restart after 30 s twice, then
// after a minute.
constexpr const char* recoveryResetSeconds = "86400";
constexpr const char* recoveryActions = "restart/30000/restart/30000/restart/60000";

// One of the two services that run the embedded helper program, with the
// texts that report its failures.
struct HelperService {
  const char* name;
  const char* displayName;
  const char* programFile;
  const char* flag;
  const char* writeFailure;
  const char* registerFailure;
  // nullptr: the outcome is not examined; a credential helper without
  // restart settings is still better than none.
  const char* recoveryFailure;
  const char* startFailure;
};

constexpr HelperService credentialHelper{
    "DrovanixDeskCredentials",
    "DrovanixDesk Credentials",
    "drovanix-credential-service.exe",
    "--credentials",
    "could not write credential helper service",
    "could not register credential helper service",
    nullptr,
    "could not start credential helper service",
};

constexpr HelperService updateSupervisor{
    "DrovanixDeskUpdater",
    "DrovanixDesk Update Recovery",
    "drovanix-update-worker.exe",
    "--update-worker",
    "could not write update recovery supervisor",
    "could not register update supervisor",
    "could not configure update recovery",
    "could not start update supervisor",
};

Result<std::string> prepareCredentialDirectory(Platform& platform) {
  Result<std::string> programData = platform.files.programDataDirectory();
  if (!programData.ok() || programData.value().empty()) {
    return Error("Windows ProgramData is unavailable");
  }
  std::string directory = joinPath(programData.value(), credentialDirectoryName);
  // Only the directory itself: whatever it already holds is inspected by the
  // later passes, once the services no longer hold it.
  if (Error e = secureStateDirectory(platform, directory, StateDirectoryScope::directoryAlone,
                                     "could not create helper directory")) {
    return e;
  }
  return directory;
}

// The helper records an unfinished update of itself in "update.json";
// replacing it then would leave the machine between two versions.
Error passUpdateRecoveryGate(Platform& platform, const std::string& directory) {
  const std::string document = joinPath(directory, updateDocumentName);
  Result<FileStatus> status = platform.files.statNoFollow(document);
  if (!status.ok()) {
    if (status.error().is(ErrorKind::notFound)) return {};
    return Error("could not inspect update recovery state");
  }
  // Refuses links and aliases before anything is read through the path.
  if (Error e = secureStateTree(platform, document)) return e;
  Result<Bytes> content = platform.files.readFile(document);
  if (!content.ok()) return Error("could not inspect update recovery state");
  Result<UpdateRecoveryState> state = decodeUpdateRecoveryState(content.value());
  if (!state.ok() || blocksReplacement(state.value())) {
    return Error("complete software update recovery before replacing bootstrap");
  }
  return {};
}

// The supervisor first, so that it cannot restart the credential helper
// while that one is being stopped.
Error stopHelperServices(Platform& platform) {
  if (Error e = stopBootstrapService(platform, updateSupervisor.name)) return e;
  return stopBootstrapService(platform, credentialHelper.name);
}

Error protectWhenReleased(Platform& platform, const std::string& directory) {
  const Clock::TimePoint deadline = platform.clock.now() + protectionTimeout;
  for (;;) {
    Error error = secureStateTree(platform, directory);
    if (!error || platform.clock.now() >= deadline) return error;
    platform.clock.sleep(protectionPoll);
  }
}

std::string programPath(const std::string& directory, const HelperService& service) {
  return joinPath(directory, service.programFile);
}

Error writeHelperProgram(Platform& platform, const std::string& directory,
                         const HelperService& service) {
  if (writeFileWithRetries(platform, programPath(directory, service),
                           platform.payloads.helperServiceExecutable, programFileMode,
                           programWriteTimeout)) {
    return Error(service.writeFailure);
  }
  return {};
}

// A fresh nonce on every run lets the helper tell this installation from
// any earlier one.
Error writeHelperSetup(Platform& platform, const std::string& directory,
                       const LauncherConfig& config) {
  Result<std::string> nonce = randomToken(platform, helperNonceBytes);
  if (!nonce.ok()) return Error("could not create helper nonce");
  // A map from text to text is written in ascending byte order of its
  // names; the five fixed names are listed in that order.
  const std::array<std::pair<std::string_view, std::string_view>, 5> helperSetup{{
      {"api", config.api},
      {"deviceId", config.deviceId},
      {"keyFingerprint", config.keyFingerprint},
      {"nonce", nonce.value()},
      {"token", config.token},
  }};
  if (writeStateFile(platform, joinPath(directory, setupDocumentName),
                     encodeJsonObject(helperSetup), documentFileMode)) {
    return Error("could not write helper setup");
  }
  return {};
}

// Drops any explicit entries a file carried over from an earlier version,
// so that each file takes the directory's access rules.
Error resetInheritance(Platform& platform, const std::string& directory) {
  const std::vector<std::string> files{programPath(directory, credentialHelper),
                                       programPath(directory, updateSupervisor),
                                       joinPath(directory, setupDocumentName)};
  for (const std::string& file : files) {
    if (runTool(platform, "icacls.exe", {file, "/reset", "/Q"}).error) {
      return Error("could not secure helper file inheritance");
    }
  }
  return {};
}

std::string serviceCommandLine(const std::string& directory, const HelperService& service) {
  return "\"" + programPath(directory, service) + "\" " + service.flag;
}

Error installService(Platform& platform, const std::string& directory,
                     const HelperService& service) {
  const std::string commandLine = serviceCommandLine(directory, service);
  const Registration registration = registerService(
      platform, {service.name, "binPath=", commandLine, "start=", "auto", "obj=", "LocalSystem",
                 "DisplayName=", service.displayName});
  if (!registration.succeeded()) return Error(service.registerFailure);

  const ToolRun recovery =
      runTool(platform, "sc.exe",
              {"failure", service.name, "reset=", recoveryResetSeconds, "actions=", recoveryActions});
  if (recovery.error && service.recoveryFailure != nullptr) return Error(service.recoveryFailure);

  if (runTool(platform, "sc.exe", {"start", service.name}).error) {
    return Error(service.startFailure);
  }
  return {};
}

}  // namespace

Error launchCredentialHelper(Platform& platform, LauncherConfig config) {
  if (std::optional<Error> gate = passElevationGate(platform)) return *gate;
  if (Error e = validateCredentialConfig(config)) return e;

  Result<std::string> prepared = prepareCredentialDirectory(platform);
  if (!prepared.ok()) return prepared.error();
  const std::string& directory = prepared.value();
  if (Error e = passUpdateRecoveryGate(platform, directory)) return e;

  if (Error e = stopHelperServices(platform)) return e;
  if (Error e = protectWhenReleased(platform, directory)) return e;
  if (Error e = writeHelperProgram(platform, directory, credentialHelper)) return e;
  if (Error e = writeHelperProgram(platform, directory, updateSupervisor)) return e;
  if (Error e = writeHelperSetup(platform, directory, config)) return e;
  if (Error e = resetInheritance(platform, directory)) return e;
  // The reset left the files with inherited entries only; give the whole
  // tree its explicit rules again before the services are pointed at it.
  if (Error e = secureStateTree(platform, directory)) return e;

  if (Error e = installService(platform, directory, credentialHelper)) return e;
  return installService(platform, directory, updateSupervisor);
}

}  // namespace drovanix
