#include "configure/show.h"

#include <cstdint>
#include <optional>

#include "configure/config_signature.h"
#include "configure/configuration.h"
#include "core/json.h"
#include "core/launcher_config.h"
#include "core/memory_file.h"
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
Result<LauncherConfig> recordOf(const FoundConfig& found) {
  if (found.magic == trailerMagicV1) {
    LauncherConfig config;
    config.mode = modeQuickSupport;
    config.filename = found.payload;
    return config;
  }
  Result<LauncherConfig> decoded = decodeLauncherConfig(found.payload);
  if (!decoded.ok()) return Error("managed launcher configuration is invalid", decoded.error());
  return decoded;
}

// A V2 trailer never means quick support, whatever its record says.
Error checkAsLauncher(const FoundConfig& found, const LauncherConfig& config) {
  if (found.magic == trailerMagicV2 && config.mode != modeManaged &&
      config.mode != modeCredentials) {
    return Error("managed launcher configuration is invalid");
  }
  return checkConfiguration(config);
}

std::string placeOf(const FoundConfig& found, bool imageSigned) {
  switch (found.place) {
    case ConfigPlace::beforeCertificateTable:
      return "in front of the certificate table";
    case ConfigPlace::inCertificateTable:
      return "in the certificate table";
    case ConfigPlace::endOfFile:
      break;
  }
  return imageSigned ? "end of the file, after the certificate table" : "end of the file";
}

std::string voucherOf(const FoundConfig& found, ByteView key) {
  switch (found.voucher) {
    case ConfigVoucher::launcherSignature:
      return "the Authenticode signature covers it";
    case ConfigVoucher::configurationKey:
      return "the configuration key signed it";
    case ConfigVoucher::nothing:
      break;
  }
  if (found.signature.empty()) return "nothing";
  if (key.empty()) return "nothing (signed with a configuration key, but the launcher has none)";
  return "nothing (its signature does not verify with the launcher's configuration key)";
}

// What the launcher would say of the configuration it acts on.
Error checkAsLauncher(const FoundConfig& found) {
  Result<LauncherConfig> config = recordOf(found);
  if (!config.ok()) return config.error();
  return checkAsLauncher(found, config.value());
}

// One configuration: where it is, what vouches for it, whether the launcher
// acts on it, and what it holds.
std::string describeFound(const FoundConfig& found, const ConfigLocation& where, ByteView key) {
  std::string text = "configuration: " + placeOf(found, where.imageSigned) + "\n";
  text += "vouched for by: " + voucherOf(found, key) + "\n";
  text += std::string("acted on: ") + (&found == where.actedOn() ? "yes" : "no") + "\n";
  text += std::string("trailer: ") + (found.magic == trailerMagicV1 ? "V1" : "V2") + ", " +
          std::to_string(found.payload.size()) + " payload bytes\n";
  Result<LauncherConfig> config = recordOf(found);
  if (!config.ok()) return text + "record: unreadable: " + config.error().text() + "\n";
  return text + describeRecord(config.value());
}

}  // namespace

std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "(empty)";
  return "******** (" + std::to_string(secret.size()) + " bytes)";
}

Result<ConfigurationReport> describeConfiguration(ByteView launcher, Crypto& crypto) {
  // A launcher built without a key, or a file that is no image to search
  // for one, is read as the launcher without a key reads it.
  Result<Bytes> builtIn = builtInConfigurationKey(launcher);
  const Bytes key = builtIn.ok() ? builtIn.value() : Bytes();
  MemoryFile file(launcher);
  ConfigLocation where;
  const Error verdict = locateLauncherConfig(file, static_cast<std::int64_t>(launcher.size()),
                                             key, crypto, where);
  if (!where.atEnd && !where.signedIn) return verdict;

  ConfigurationReport report;
  const FoundConfig* actedOn = where.actedOn();
  report.check = actedOn != nullptr ? checkAsLauncher(*actedOn) : verdict;
  if (actedOn != nullptr) report.text = describeFound(*actedOn, where, key);
  for (const std::optional<FoundConfig>* found : {&where.atEnd, &where.signedIn}) {
    if (!*found || &**found == actedOn) continue;
    if (!report.text.empty()) report.text += "\n";
    report.text += describeFound(**found, where, key);
  }
  return report;
}

}  // namespace drovanix::configure
