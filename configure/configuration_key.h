// The private half of a configuration key: the ECDSA P-256 key whose public
// half a launcher may carry, and with which the configure tool signs
// configurations that such a launcher then acts on wherever they lie.
#pragma once

#include <memory>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix::configure {

class ConfigurationKey {
 public:
  // An unencrypted PEM private key ("PRIVATE KEY" or "EC PRIVATE KEY") on
  // the curve P-256. Fails where the tool was built without a cryptographic
  // library to sign with.
  static Result<ConfigurationKey> fromPem(ByteView pem);

  // The public point as the launcher carries it: X then Y, 32 big-endian
  // bytes each.
  Bytes publicPoint() const;

  // ECDSA over the SHA-256 digest of `message`: r then s, 32 big-endian
  // bytes each, the form Windows' BCryptVerifySignature takes.
  Result<Bytes> sign(ByteView message) const;

 private:
  struct Key;  // the cryptographic library's key object
  explicit ConfigurationKey(std::shared_ptr<const Key> key);

  std::shared_ptr<const Key> key_;
};

}  // namespace drovanix::configure
