#include "core/launcher.h"

#include <string>

#include "core/credential_install.h"
#include "core/launcher_config.h"
#include "core/managed_install.h"
#include "core/paths.h"
#include "core/quick_support.h"
#include "core/trailer.h"

namespace drovanix {

namespace {

constexpr const char* errorLogName = "rustdesk-drovanix-error.txt";

}  // namespace

Error launchRustDesk(Platform& platform) {
  Result<LauncherConfig> config = readLauncherConfig(platform.files, platform.crypto, platform.configurationKey);
  if (!config.ok()) return config.error();

  // The mode is compared byte for byte: the trailer reader has already
  // refused every spelling but these.
  if (config.value().mode == modeManaged) return launchManaged(platform, config.value());
  if (config.value().mode == modeCredentials) {
    return launchCredentialHelper(platform, config.value());
  }
  return launchPortable(platform, config.value().filename);
}

void writeErrorLog(Platform& platform, const Error& error) {
  // The log is the only report there is; when it cannot be written there is
  // nowhere left to say so.
  Result<std::string> temporary = platform.files.temporaryDirectory();
  if (!temporary.ok()) return;
  static_cast<void>(platform.files.writeFile(joinPath(temporary.value(), errorLogName),
                                             error.text() + "\n", documentFileMode));
}

void runLauncher(Platform& platform) {
  if (Error error = launchRustDesk(platform)) writeErrorLog(platform, error);
}

}  // namespace drovanix
