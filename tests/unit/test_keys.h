// Configuration keys for the tests of the configure tool, which reads keys
// from PEM files: fixed P-256 key pairs made with `openssl genpkey`, their
// public points as `openssl pkey -pubout` gives them, and OpenSSL's own
// verdict on a signature.
#pragma once

#include "core/bytes.h"

namespace drovanix::testing {

// A PKCS#8 P-256 private key and its public point X || Y.
extern const char* const configurationKeyPem;
Bytes configurationKeyPoint();

// Another P-256 key, for a launcher built with a different key.
extern const char* const otherConfigurationKeyPem;
Bytes otherConfigurationKeyPoint();

// `image` (the small launcher image) with the configuration key record for
// `point` inside its section data, as a launcher built with that key holds it.
Bytes withConfigurationKeyRecord(Bytes image, ByteView point);

// Whether OpenSSL accepts `signature` (r || s) over the SHA-256 digest of
// `message` by the key whose public point is `point`.
bool opensslVerifies(ByteView point, ByteView message, ByteView signature);

}  // namespace drovanix::testing
