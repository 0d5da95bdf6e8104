#include "core/launcher.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "core/claim_nonce.h"
#include "core/credential_install.h"
#include "core/elevation_gate.h"
#include "core/launcher_config.h"
#include "core/managed_install.h"
#include "core/own_image.h"
#include "core/paths.h"
#include "core/payload_presence.h"
#include "core/quick_support.h"
#include "core/trailer.h"

namespace drovanix {

namespace {

constexpr const char* errorLogName = "rustdesk-drovanix-error.txt";
constexpr std::size_t logNameRandomBytes = 6;

// The configuration the run acts on, read from the running image's own file.
// An elevated run of a signed image is about to act as administrator on
// what it read: it first has Windows check that the signature still covers
// the file, through the same open file. Quick support is spared that hash
// of the whole file.
Result<LauncherConfig> readConfigToActOn(Platform& platform) {
  Result<std::unique_ptr<ImageFile>> image = openOwnImage(platform.files);
  if (!image.ok()) return image.error();
  Result<ActedOnConfig> read =
      readLauncherConfig(*image.value(), platform.crypto, platform.configurationKey);
  if (!read.ok()) return read.error();
  const LauncherConfig& config = read.value().config;
  if (Error e = requirePayloadsOf(config.mode, platform.payloads)) return e;

  const bool installing = config.mode == modeManaged || config.mode == modeCredentials;
  if (installing && read.value().imageSigned && isElevated(platform)) {
    if (Error e = requireValidSignature(*image.value())) return e;
  }
  return std::move(read.value().config);
}

}  // namespace

Error launchRustDesk(Platform& platform) {
  Result<LauncherConfig> config = readConfigToActOn(platform);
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
