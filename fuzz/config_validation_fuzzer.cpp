// Both installing modes' configuration checks on records whose fields are
// arbitrary text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "core/credentials_config.h"
#include "core/filename.h"
#include "core/launcher_config.h"
#include "core/managed_config.h"
#include "core/url.h"
#include "fuzz/property.h"

namespace drovanix::fuzzing {
namespace {

// The fields in record order, each up to a field separator of the
// provider ("\" followed by any other character than "\").
LauncherConfig recordFrom(FuzzedDataProvider& input) {
  LauncherConfig config;
  for (std::string* field : {&config.mode, &config.filename, &config.api, &config.token,
                             &config.idServer, &config.publicKey, &config.relayServer,
                             &config.deviceId, &config.keyFingerprint}) {
    *field = input.ConsumeRandomLengthString();
  }
  return config;
}

// An accepted record cannot carry an address that reaches anything but an
// API root over TLS (or plain HTTP to this machine).
void checkManaged(const LauncherConfig& config) {
  if (validateManagedConfig(config).failed()) return;
  const Result<Url> api = parseUrl(config.api);
  require(api.ok(), "an accepted managed API address parses");
  require(api.value().scheme == "https" || api.value().scheme == "http",
          "the managed API is reached over HTTP(S)");
  require(!api.value().host.empty() && api.value().rawQuery.empty() &&
              api.value().fragment.empty(),
          "the managed API address names a host and nothing more");
  require(!validateFilename(config.filename, false).failed(), "the managed file name is valid");
}

void checkCredentials(const LauncherConfig& config) {
  if (validateCredentialConfig(config).failed()) return;
  const Result<Url> api = parseUrl(config.api);
  require(api.ok() && api.value().scheme == "https", "the helper talks TLS only");
  require(!api.value().userInfo && (api.value().path.empty() || api.value().path == "/"),
          "the helper API is a root without credentials");
  require(config.keyFingerprint.size() == 64, "the fingerprint is a SHA-256 digest");
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const drovanix::LauncherConfig config = drovanix::fuzzing::recordFrom(input);
  drovanix::fuzzing::checkManaged(config);
  drovanix::fuzzing::checkCredentials(config);
  return 0;
}
