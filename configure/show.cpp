#include "configure/show.h"

#include <array>
#include <optional>
#include <utility>

#include "configure/configuration.h"
#include "configure/launcher_image.h"
#include "core/json.h"
#include "core/launcher_config.h"
#include "core/trailer.h"

namespace drovanix::configure {

namespace {

// Values are written as JSON strings so that spaces, control characters and
// invalid bytes at either end of a value stay visible.
std::string line(std::string_view name, std::string_view value) {
  return std::string(name) + ": " + encodeJsonString(value) + "\n";
}

std::string describeRecord(const LauncherConfig& config) {
  std::string text = line("mode", config.mode);
  text += line("filename", config.filename);
  // A quick-support copy carries the name and nothing else.
  if (config.mode == modeQuickSupport) return text;
  text += line("api", config.api);
  text += "token: " + maskSecret(config.token) + "\n";
  text += line("idServer", config.idServer);
  text += line("publicKey", config.publicKey);
  text += line("relayServer", config.relayServer);
  text += line("deviceId", config.deviceId);
  text += line("keyFingerprint", config.keyFingerprint);
  return text;
}

// The record the launcher acts on for a trailer: a V1 name stands for
// quick support, a V2 payload is the record itself.
Result<LauncherConfig> recordOf(const FoundTrailer& trailer) {
  if (trailer.magic == trailerMagicV1) {
    LauncherConfig config;
    config.mode = modeQuickSupport;
    config.filename = trailer.payload;
    return config;
  }
  Result<LauncherConfig> decoded = decodeLauncherConfig(trailer.payload);
  if (!decoded.ok()) return Error("managed launcher configuration is invalid", decoded.error());
  return decoded;
}

// A V2 trailer never means quick support, whatever its record says.
Error checkAsLauncher(const FoundTrailer& trailer, const LauncherConfig& config) {
  if (trailer.magic == trailerMagicV2 && config.mode != modeManaged &&
      config.mode != modeCredentials) {
    return Error("managed launcher configuration is invalid");
  }
  return checkConfiguration(config);
}

}  // namespace

std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "(empty)";
  return "******** (" + std::to_string(secret.size()) + " bytes)";
}

Result<ConfigurationReport> describeConfiguration(ByteView launcher) {
  Result<std::optional<FoundTrailer>> found = findTrailer(launcher);
  if (!found.ok()) return found.error();
  if (!found.value()) return Error("launcher configuration is missing");
  const FoundTrailer& trailer = *found.value();

  Result<LauncherConfig> config = recordOf(trailer);
  if (!config.ok()) return config.error();

  ConfigurationReport report;
  report.text = std::string("trailer: ") + (trailer.magic == trailerMagicV1 ? "V1" : "V2") + ", " +
                std::to_string(trailer.payload.size()) + " payload bytes\n";
  report.text += describeRecord(config.value());
  report.check = checkAsLauncher(trailer, config.value());
  return report;
}

}  // namespace drovanix::configure
