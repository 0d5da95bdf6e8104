#include "core/launcher.h"

#include <cstddef>
#include <string>

#include "core/claim_nonce.h"
#include "core/credential_install.h"
#include "core/launcher_config.h"
#include "core/managed_install.h"
#include "core/paths.h"
#include "core/payload_presence.h"
#include "core/quick_support.h"
#include "core/trailer.h"

namespace drovanix {

namespace {

constexpr const char* errorLogName = "rustdesk-drovanix-error.txt";
constexpr std::size_t logNameRandomBytes = 6;

}  // namespace

Error launchRustDesk(Platform& platform) {
  Result<LauncherConfig> config = readLauncherConfig(platform.files, platform.crypto, platform.configurationKey);
  if (!config.ok()) return config.error();
  if (Error e = requirePayloadsOf(config.value().mode, platform.payloads)) return e;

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
  const std::string path = joinPath(temporary.value(), errorLogName);
  // The temporary directory is the user's, and an elevated run must not
  // write through, or remove through, what the user left at the log's name:
  // a link, a second name of another file. The log is written as a new file
  // under a name no one can foresee and then renamed over that entry, which
  // replaces the entry itself.
  Result<std::string> unique = randomToken(platform, logNameRandomBytes);
  if (!unique.ok()) return;
  const std::string written = path + "." + unique.value();
  if (Error e = platform.files.writeFile(written, error.text() + "\n", documentFileMode)) {
    if (!e.is(ErrorKind::alreadyExists)) static_cast<void>(platform.files.removeFile(written));
    return;
  }
  if (!platform.files.replaceFile(written, path)) return;
  // A read-only log of an earlier run cannot be replaced until its entry is
  // gone; an entry that cannot go leaves the log unwritten.
  if (platform.files.removeFile(path) || platform.files.replaceFile(written, path)) {
    static_cast<void>(platform.files.removeFile(written));
  }
}

void runLauncher(Platform& platform) {
  if (Error error = launchRustDesk(platform)) writeErrorLog(platform, error);
}

}  // namespace drovanix
