// The configuration key through OpenSSL's libcrypto.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

#include "configure/configuration_key.h"
#include "configure/openssl_owned.h"

namespace drovanix::configure {

namespace {

constexpr int coordinateSize = 32;  // bytes of a P-256 coordinate or scalar

// Without a passphrase callback OpenSSL would prompt on the terminal for an
// encrypted key; the tool refuses such a key instead.
int noPassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

bool isP256(const EVP_PKEY* key) {
  char group[80] = {};
  std::size_t length = 0;
  return EVP_PKEY_is_a(key, "EC") == 1 &&
         EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                        &length) == 1 &&
         OBJ_txt2nid(group) == NID_X9_62_prime256v1;
}

Bytes bigEndian(const BIGNUM* number) {
  Bytes out(coordinateSize, '\0');
  BN_bn2binpad(number, reinterpret_cast<unsigned char*>(out.data()), coordinateSize);
  return out;
}

Result<Bytes> coordinate(const EVP_PKEY* key, const char* name) {
  BIGNUM* read = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &read) != 1) return Error("the key has no public point");
  const OwnedNumber number(read);
  return bigEndian(number.get());
}

}  // namespace

struct ConfigurationKey::Key {
  OwnedKey key;
  Bytes publicPoint;
};

ConfigurationKey::ConfigurationKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}

Result<ConfigurationKey> ConfigurationKey::fromPem(ByteView pem) {
  if (pem.size() > INT_MAX) return Error("not a PEM private key");
  const OwnedBio text(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  OwnedKey key(text ? PEM_read_bio_PrivateKey(text.get(), nullptr, noPassphrase, nullptr) : nullptr);
  // Failed reads leave their reasons queued; the tool's own text says it all.
  ERR_clear_error();
  if (!key) return Error("not an unencrypted PEM private key");
  if (!isP256(key.get())) return Error("not an ECDSA P-256 key");

  Result<Bytes> x = coordinate(key.get(), OSSL_PKEY_PARAM_EC_PUB_X);
  if (!x.ok()) return x.error();
  Result<Bytes> y = coordinate(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y);
  if (!y.ok()) return y.error();
  return ConfigurationKey(
      std::make_shared<const Key>(Key{std::move(key), x.value() + y.value()}));
}

Bytes ConfigurationKey::publicPoint() const { return key_->publicPoint; }

Result<Bytes> ConfigurationKey::sign(ByteView message) const {
  const Error failed("signing the configuration failed");
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  const OwnedDigestContext context(EVP_MD_CTX_new());
  std::size_t size = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, data, message.size()) != 1) {
    return failed;
  }
  // OpenSSL gives the DER form, a SEQUENCE of the two integers.
  std::vector<unsigned char> der(size);
  if (EVP_DigestSign(context.get(), der.data(), &size, data, message.size()) != 1) return failed;
  const unsigned char* cursor = der.data();
  const OwnedSignature signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(size)));
  if (!signature) return failed;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(signature.get(), &r, &s);
  return bigEndian(r) + bigEndian(s);
}

}  // namespace drovanix::configure
