#include "core/managed_install.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/claim_nonce.h"
#include "core/elevation_gate.h"
#include "core/json.h"
#include "core/managed_config.h"
#include "core/paths.h"
#include "core/service_control.h"
#include "core/state_file.h"
#include "core/state_protection.h"
#include "core/white_space.h"

namespace drovanix {

namespace {

constexpr std::size_t outputExcerptLimit = 512;

const char* const serviceName = "DrovanixDeskEnrollment";
const char* const serviceDisplayName = "DrovanixDesk Enrollment";

struct EnrollmentPaths {
  std::string directory;
  std::string serviceProgram;
  std::string installerPackage;
  std::string state;
};

Result<EnrollmentPaths> secureEnrollmentDirectory(Platform& platform) {
  Result<std::string> programData = platform.files.programDataDirectory();
  if (!programData.ok() || programData.value().empty()) {
    return Error("Windows ProgramData directory is unavailable");
  }
  EnrollmentPaths paths;
  paths.directory = joinPath(joinPath(programData.value(), "DrovanixDesk"), "Enrollment");
  if (Error e = secureStateDirectory(platform, paths.directory)) {
    return Error("create enrollment directory", std::move(e));
  }
  paths.serviceProgram = joinPath(paths.directory, "drovanix-enrollment-service.exe");
  paths.installerPackage = joinPath(paths.directory, "rustdesk.msi");
  paths.state = joinPath(paths.directory, "enrollment.json");
  return paths;
}

// What the enrollment service reads at its start: everything it needs to
// enroll and install, in a fixed member order.
Bytes encodeEnrollmentState(const LauncherConfig& config, const ClaimNonce& nonce,
                            const EnrollmentPaths& paths) {
  const std::array<std::pair<std::string_view, std::string_view>, 9> members = {{
      {"api", config.api},
      {"token", config.token},
      {"nonce", nonce.nonce},
      {"noncePath", nonce.path},
      {"filename", config.filename},
      {"msiPath", paths.installerPackage},
      {"idServer", config.idServer},
      {"publicKey", config.publicKey},
      {"relayServer", config.relayServer},
  }};
  return encodeJsonObject(members);
}

Error writeEnrollmentFiles(Platform& platform, const EnrollmentPaths& paths,
                           ByteView enrollmentState) {
  if (Error e = writeFileWithRetries(platform, paths.serviceProgram,
                                     platform.payloads.helperServiceExecutable, programFileMode,
                                     programWriteTimeout)) {
    return Error("write enrollment service", std::move(e));
  }
  if (Error e = writeStateFile(platform, paths.installerPackage, platform.payloads.rustdeskMSI,
                               documentFileMode)) {
    return Error("write RustDesk MSI", std::move(e));
  }
  if (Error e = writeStateFile(platform, paths.state, enrollmentState, documentFileMode)) {
    return Error("write enrollment state", std::move(e));
  }
  return {};
}

// The error of a failed registration names the create run, the one that
// matters on a first installation, and quotes what both runs printed.
Error registerEnrollmentService(Platform& platform, const EnrollmentPaths& paths) {
  const Registration registration = registerService(
      platform, {serviceName, "binPath=", "\"" + paths.serviceProgram + "\"", "start=", "auto",
                 "DisplayName=", serviceDisplayName});
  if (registration.succeeded()) return {};
  const Bytes configOutput = registration.config ? registration.config->output : Bytes();
  return Error::withCause("register enrollment service: " + registration.create.error.text() +
                              " (" + safeOutput(registration.create.output) + "; " +
                              safeOutput(configOutput) + ")",
                          registration.create.error);
}

Error startEnrollmentService(Platform& platform) {
  const ToolRun start = runTool(platform, "sc.exe", {"start", serviceName});
  if (!start.error) return {};
  return Error::withCause(
      "start enrollment service: " + start.error.text() + " (" + safeOutput(start.output) + ")",
      start.error);
}

}  // namespace

Bytes safeOutput(ByteView output) {
  return Bytes(trimWhiteSpace(output).substr(0, outputExcerptLimit));
}

Error launchManaged(Platform& platform, LauncherConfig config) {
  // The gate comes before validation: only the elevated instance reports a
  // configuration error, into its own error log.
  if (std::optional<Error> gate = passElevationGate(platform)) return *gate;
  if (Error e = validateManagedConfig(config)) return e;

  Result<ClaimNonce> nonce = loadOrCreateClaimNonce(platform, config.token);
  if (!nonce.ok()) return Error("prepare installation nonce", nonce.error());
  Result<EnrollmentPaths> paths = secureEnrollmentDirectory(platform);
  if (!paths.ok()) return paths.error();
  const Bytes enrollmentState = encodeEnrollmentState(config, nonce.value(), paths.value());

  // A first installation has no service to stop, and a running one is given
  // time by the retried program write, so the outcome does not matter here.
  (void)runTool(platform, "sc.exe", {"stop", serviceName});

  if (Error e = writeEnrollmentFiles(platform, paths.value(), enrollmentState)) return e;
  if (Error e = registerEnrollmentService(platform, paths.value())) return e;
  return startEnrollmentService(platform);
}

}  // namespace drovanix
