// ECDSA P-256 verification through CNG in the real adapter, on a signature
// that OpenSSL made (openssl dgst -sha256 -sign, its DER r and s laid side
// by side), so that the adapter is checked against another implementation.
#include <gtest/gtest.h>

#include <string>

#include "core/trailer.h"
#include "windows/crypto_windows.h"

namespace drovanix::wintest {
namespace {

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

const Bytes publicPoint = fromHex(
    "55ea678400d82d51765a22b5c27fbaadc4e9777595e0c5731e3b0a709ffd738c"
    "5249cf4825e632a1ac15d35edac537f60a9b4018deb963b809957958b8e54842");
const Bytes message = encodeTrailer("rustdesk-qs-licensed-x.exe", trailerMagicV1);
const Bytes signature = fromHex(
    "2917f632035cd052d86467ff9c1570b07e3bb14a5067e85196e0b58067b1aaf8"
    "75130417716f6959a9d28999ffe5a6d7146faa227caae31fcfaeb29dacc3ed66");

Bytes withByteChanged(Bytes bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

TEST(WindowsCryptoTest, VerifiesASignatureMadeByOpenSsl) {
  ASSERT_EQ(publicPoint.size(), p256PublicKeySize);
  ASSERT_EQ(signature.size(), p256SignatureSize);
  windows::WindowsCrypto crypto;
  Result<bool> verified = crypto.verifyP256(publicPoint, message, signature);
  ASSERT_TRUE(verified.ok()) << verified.error().text();
  EXPECT_TRUE(verified.value());
}

TEST(WindowsCryptoTest, AChangedByteDoesNotVerify) {
  struct Case {
    const char* name;
    Bytes publicPoint;
    Bytes message;
    Bytes signature;
  };
  const Case cases[] = {
      {"payload byte", publicPoint, withByteChanged(message, 0), signature},
      {"magic byte", publicPoint, withByteChanged(message, message.size() - 1), signature},
      {"r", publicPoint, message, withByteChanged(signature, 31)},
      {"s", publicPoint, message, withByteChanged(signature, 63)},
      {"message one byte longer", publicPoint, message + "x", signature},
  };
  windows::WindowsCrypto crypto;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<bool> verified = crypto.verifyP256(c.publicPoint, c.message, c.signature);
    ASSERT_TRUE(verified.ok()) << verified.error().text();
    EXPECT_FALSE(verified.value());
  }
}

// Windows refuses such a key on import; whatever the system does with it,
// nothing verifies with it.
TEST(WindowsCryptoTest, AKeyThatIsNoPointOfTheCurveVerifiesNothing) {
  windows::WindowsCrypto crypto;
  const Bytes keys[] = {withByteChanged(publicPoint, 63), Bytes(64, '\0')};
  for (const Bytes& key : keys) {
    Result<bool> verified = crypto.verifyP256(key, message, signature);
    EXPECT_FALSE(verified.ok() && verified.value());
  }
  Result<bool> cut = crypto.verifyP256(publicPoint.substr(0, 32), message, signature);
  EXPECT_FALSE(cut.ok()) << "a key of the wrong length is an error";
}

}  // namespace
}  // namespace drovanix::wintest
