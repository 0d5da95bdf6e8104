// Random bytes, SHA-256 and ECDSA verification from the system's cryptography (CNG).
#pragma once

#include "core/platform/crypto.h"

namespace drovanix::windows {

class WindowsCrypto final : public Crypto {
 public:
  Result<Bytes> randomBytes(std::size_t count) override;
  Result<Sha256Digest> sha256(ByteView data) override;
  Result<bool> verifyP256(ByteView publicKey, ByteView message, ByteView signature) override;
};

}  // namespace drovanix::windows
