// ECDSA P-256 keys and signatures for the tests, through OpenSSL's libcrypto:
// a throw-away key that signs as the configure tool does, and the check that
// the fake platform makes where the launcher asks CNG.
#pragma once

#include <openssl/types.h>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix::testing {

// A key made afresh for each object, never stored anywhere.
class P256Key {
 public:
  P256Key();
  ~P256Key();
  P256Key(const P256Key&) = delete;
  P256Key& operator=(const P256Key&) = delete;

  // The public point X || Y, as the launcher holds it.
  Bytes publicPoint() const;
  // The signature r || s over the SHA-256 digest of `message`.
  Bytes sign(ByteView message) const;

 private:
  EVP_PKEY* key_;
};

// Crypto::verifyP256 on OpenSSL: false for a signature that does not verify,
// an error for a key that is no point of the curve.
Result<bool> verifyP256WithOpenSsl(ByteView publicPoint, ByteView message, ByteView signature);

}  // namespace drovanix::testing
