// The configuration key where the tool is built without OpenSSL: the
// Windows build, since Debian carries no libcrypto for MinGW. Signing with a
// configuration key is left to the Linux build; no key is ever loaded here,
// so the members behind fromPem are never reached.
#include <utility>

#include "configure/configuration_key.h"

namespace drovanix::configure {

struct ConfigurationKey::Key {};

ConfigurationKey::ConfigurationKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}

Result<ConfigurationKey> ConfigurationKey::fromPem(ByteView /*pem*/) {
  return Error(
      "this build of drovanix-configure cannot sign with a configuration key; use the Linux "
      "build of the tool for --config-key");
}

Bytes ConfigurationKey::publicPoint() const { return {}; }

Result<Bytes> ConfigurationKey::sign(ByteView /*message*/) const {
  return Error("this build of drovanix-configure cannot sign with a configuration key");
}

}  // namespace drovanix::configure
