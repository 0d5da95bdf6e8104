#include "tests/unit/test_keys.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace drovanix::testing {

namespace {

Bytes fromHex(ByteView hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

BIGNUM* number(ByteView bigEndian) {
  return BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.data()),
                   static_cast<int>(bigEndian.size()), nullptr);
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

bool opensslVerifies(const char* pem, ByteView message, ByteView signature) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new_mem_buf(pem, -1), BIO_free);
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(text.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!key || signature.size() != 64) return false;

  // Back to the DER form that OpenSSL verifies.
  const std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> parsed(ECDSA_SIG_new(),
                                                                      ECDSA_SIG_free);
  ECDSA_SIG_set0(parsed.get(), number(signature.substr(0, 32)), number(signature.substr(32)));
  unsigned char* der = nullptr;
  const int derSize = i2d_ECDSA_SIG(parsed.get(), &der);
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
      der, [](unsigned char* p) { OPENSSL_free(p); });

  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  return derSize > 0 &&
         EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(derSize),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace drovanix::testing
