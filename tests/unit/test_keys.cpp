#include "tests/unit/test_keys.h"

#include <string>

#include "tests/unit/p256_keys.h"

namespace drovanix::testing {

namespace {

Bytes fromHex(ByteView hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

}  // namespace

const char* const configurationKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgvyowgPLAcZCQdYhG
VrGXf2snNaut4ltRCFyO81xzqpChRANCAARN0RwUuy9zoVqk0T6ABdioamYGg8Rn
11HNlCFH3KxW27wrTmxyWQZ9guIvgln+J/8L/2trBCIuhqpDAGwz1i1D
-----END PRIVATE KEY-----
)";

Bytes configurationKeyPoint() {
  return fromHex(
      "4dd11c14bb2f73a15aa4d13e8005d8a86a660683c467d751cd942147dcac56db"
      "bc2b4e6c7259067d82e22f8259fe27ff0bff6b6b04222e86aa43006c33d62d43");
}

const char* const otherConfigurationKeyPem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgwOJmh1na9Jp17X2z
2ZYSwzJO0TOkVncqGST+Fhm47hWhRANCAATN9RBviOsGLJ+FOqLGNUDN4rNTGlFd
RdB4rDVf5A6yWRQnXyCnUYY9SeTFrhMTmhX4QPWxiOd47kAdztF59Ipb
-----END PRIVATE KEY-----
)";

Bytes otherConfigurationKeyPoint() {
  return fromHex(
      "cdf5106f88eb062c9f853aa2c63540cde2b3531a515d45d078ac355fe40eb259"
      "14275f20a751863d49e4c5ae13139a15f840f5b188e778ee401dced179f48a5b");
}

Bytes withConfigurationKeyRecord(Bytes image, ByteView point) {
  const Bytes record = Bytes("DROVANIX_CONFIG_KEY_P256") + Bytes(point);
  image.replace(0x300, record.size(), record);
  return image;
}

bool opensslVerifies(ByteView point, ByteView message, ByteView signature) {
  const Result<bool> verified = verifyP256WithOpenSsl(point, message, signature);
  return verified.ok() && verified.value();
}

}  // namespace drovanix::testing
