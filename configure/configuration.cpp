#include "configure/configuration.h"

#include <string>

#include "core/credentials_config.h"
#include "core/filename.h"
#include "core/managed_config.h"
#include "core/trailer.h"
#include "core/utf8.h"

namespace drovanix::configure {

namespace {

bool isInstallingMode(const std::string& mode) {
  return mode == modeManaged || mode == modeCredentials;
}

Error modeError() {
  return Error(R"(configuration mode must be "managed" or "credentials")");
}

// Windows names files in UTF-16: a name that is not valid UTF-8 would run
// RustDesk under another name, with U+FFFD in place of each bad byte.
Error checkFilenameEncoding(std::string_view filename) {
  for (std::size_t at = 0; at < filename.size();) {
    const Utf8Char character = decodeUtf8At(filename, at);
    if (!character.valid) {
      return Error("the RustDesk file name is not valid UTF-8 at byte " + std::to_string(at) +
                   "; Windows would run RustDesk under another name");
    }
    at += character.length;
  }
  return {};
}

}  // namespace

Error checkConfiguration(const LauncherConfig& config) {
  if (config.mode == modeQuickSupport) return validateFilename(config.filename, true);
  if (config.mode == modeManaged) return validateManagedConfig(config);
  if (config.mode == modeCredentials) return validateCredentialConfig(config);
  return modeError();
}

Result<LauncherConfig> configurationFromJson(ByteView json) {
  Result<LauncherConfig> config = decodeLauncherConfig(json);
  if (!config.ok()) return Error("configuration is not valid JSON for a launcher", config.error());
  // Quick support has no V2 form: the launcher would refuse it.
  if (!isInstallingMode(config.value().mode)) return modeError();
  return config;
}

Result<Bytes> trailerFor(const LauncherConfig& config) {
  if (Error e = checkConfiguration(config)) return Error("configuration is invalid", e);
  if (Error e = checkFilenameEncoding(config.filename)) return Error("configuration is invalid", e);
  const bool quickSupport = config.mode == modeQuickSupport;
  // Written compactly from the checked record, so the launcher reads back
  // exactly what was checked and nothing the record does not know.
  const Bytes payload = quickSupport ? Bytes(config.filename) : encodeLauncherConfig(config);
  if (payload.size() > maxTrailerPayload) {
    return Error("configuration takes " + std::to_string(payload.size()) +
                 " bytes, more than the " + std::to_string(maxTrailerPayload) +
                 " a launcher can carry");
  }
  return encodeTrailer(payload, quickSupport ? trailerMagicV1 : trailerMagicV2);
}

}  // namespace drovanix::configure
