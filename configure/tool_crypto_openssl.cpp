// The core's Crypto on OpenSSL's libcrypto. The tool only checks
// signatures with it; random bytes and digests complete the interface.
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <string_view>

#include "configure/openssl_owned.h"
#include "configure/tool_crypto.h"

namespace drovanix::configure {

namespace {

constexpr int scalarSize = static_cast<int>(p256SignatureSize / 2);

// A P-256 SubjectPublicKeyInfo up to the point's X and Y: the algorithm
// id-ecPublicKey on prime256v1, and a BIT STRING of an uncompressed point.
constexpr std::string_view p256KeyPrefix(
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01"
    "\x07\x03\x42\x00\x04",
    27);

const unsigned char* bytesOf(ByteView view) {
  return reinterpret_cast<const unsigned char*>(view.data());
}

// OpenSSL checks the DER form of the signature, a SEQUENCE of r and s.
Result<Bytes> derSignature(ByteView signature) {
  const OwnedSignature parts(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(bytesOf(signature), scalarSize, nullptr);
  BIGNUM* s = BN_bin2bn(bytesOf(signature) + scalarSize, scalarSize, nullptr);
  if (!parts || ECDSA_SIG_set0(parts.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return Error("OpenSSL could not take the signature");
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(parts.get(), &der);
  const OwnedBytes owned(der);
  if (length <= 0) return Error("OpenSSL could not take the signature");
  return Bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
}

class OpenSslCrypto final : public Crypto {
 public:
  Result<Bytes> randomBytes(std::size_t count) override {
    Bytes out(count, '\0');
    if (count > INT_MAX ||
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
      return Error("OpenSSL could not give random bytes");
    }
    return out;
  }

  Result<Sha256Digest> sha256(ByteView data) override {
    Sha256Digest digest{};
    if (EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1) {
      return Error("OpenSSL could not hash");
    }
    return digest;
  }

  Result<bool> verifyP256(ByteView publicKey, ByteView message, ByteView signature) override {
    if (publicKey.size() != p256PublicKeySize || signature.size() != p256SignatureSize) {
      return Error("ECDSA P-256 key or signature has the wrong length");
    }
    const Bytes spki = Bytes(p256KeyPrefix) + Bytes(publicKey);
    const unsigned char* in = bytesOf(spki);
    const OwnedKey key(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
    if (!key) return Error("the configuration key is no point of P-256");
    Result<Bytes> der = derSignature(signature);
    if (!der.ok()) return der.error();

    const OwnedDigestContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
      return Error("OpenSSL could not check the signature");
    }
    const int verified = EVP_DigestVerify(context.get(), bytesOf(der.value()), der.value().size(),
                                          bytesOf(message), message.size());
    if (verified < 0) return Error("OpenSSL could not check the signature");
    return verified == 1;
  }
};

}  // namespace

std::unique_ptr<Crypto> makeToolCrypto() { return std::make_unique<OpenSslCrypto>(); }

}  // namespace drovanix::configure
