#include "tests/unit/p256_keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

#include "core/platform/crypto.h"

namespace drovanix::testing {
namespace {

// A P-256 SubjectPublicKeyInfo in DER: these 27 bytes, then X and Y.
const Bytes spkiPrefix(
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01"
    "\x07\x03\x42\x00\x04",
    27);
constexpr std::size_t scalarSize = p256SignatureSize / 2;

struct Freer {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
  void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

const unsigned char* bytesOf(ByteView view) {
  return reinterpret_cast<const unsigned char*>(view.data());
}

// The test cannot go on without the library; nothing here depends on input.
void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

P256Key::P256Key() : key_(EVP_EC_gen("P-256")) { require(key_ != nullptr); }

P256Key::~P256Key() { EVP_PKEY_free(key_); }

Bytes P256Key::publicPoint() const {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key_, &der);
  require(length == static_cast<int>(spkiPrefix.size() + p256PublicKeySize));
  const Owned<unsigned char> owned(der);
  const Bytes spki(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  require(spki.starts_with(spkiPrefix));
  return spki.substr(spkiPrefix.size());
}

Bytes P256Key::sign(ByteView message) const {
  const Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  require(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_) == 1);
  std::size_t length = 0;
  require(EVP_DigestSign(context.get(), nullptr, &length, bytesOf(message), message.size()) == 1);
  Bytes der(length, '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  require(EVP_DigestSign(context.get(), out, &length, bytesOf(message), message.size()) == 1);

  // OpenSSL writes the DER ECDSA-Sig-Value; CNG takes r and s side by side.
  const unsigned char* in = out;
  const Owned<ECDSA_SIG> signature(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(length)));
  require(signature != nullptr);
  Bytes raw(p256SignatureSize, '\0');
  auto* rawOut = reinterpret_cast<unsigned char*>(raw.data());
  require(BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), rawOut, scalarSize) == scalarSize);
  require(BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), rawOut + scalarSize, scalarSize) ==
          scalarSize);
  return raw;
}

Result<bool> verifyP256WithOpenSsl(ByteView publicPoint, ByteView message, ByteView signature) {
  if (publicPoint.size() != p256PublicKeySize || signature.size() != p256SignatureSize) {
    return Error("ECDSA P-256 key or signature has the wrong length");
  }
  const Bytes spki = spkiPrefix + Bytes(publicPoint);
  const unsigned char* in = bytesOf(spki);
  const Owned<EVP_PKEY> key(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
  if (key == nullptr) return Error("the configuration key is no point of P-256");

  Owned<ECDSA_SIG> parts(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(bytesOf(signature), scalarSize, nullptr);
  BIGNUM* s = BN_bin2bn(bytesOf(signature) + scalarSize, scalarSize, nullptr);
  require(parts != nullptr && r != nullptr && s != nullptr && ECDSA_SIG_set0(parts.get(), r, s) == 1);
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(parts.get(), &der);
  require(derLength > 0);
  const Owned<unsigned char> ownedDer(der);

  const Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  require(EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1);
  const int verified = EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(derLength),
                                        bytesOf(message), message.size());
  if (verified < 0) return Error("OpenSSL could not check the signature");
  return verified == 1;
}

}  // namespace drovanix::testing
