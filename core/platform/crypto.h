// The system's cryptographic services (CNG on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix {

using Sha256Digest = std::array<std::uint8_t, 32>;

// ECDSA on the NIST P-256 curve, numbers as 32-byte big-endian fields.
inline constexpr std::size_t p256PublicKeySize = 64;  // the point: X || Y
inline constexpr std::size_t p256SignatureSize = 64;  // r || s

class Crypto {
 public:
  virtual ~Crypto() = default;
  virtual Result<Bytes> randomBytes(std::size_t count) = 0;
  virtual Result<Sha256Digest> sha256(ByteView data) = 0;
  // Whether `signature` is an ECDSA signature over the SHA-256 digest of
  // `message` by the P-256 key `publicKey`. An error means that no answer
  // could be had: a key of the wrong length or no point of the curve, a
  // failing system.
  virtual Result<bool> verifyP256(ByteView publicKey, ByteView message, ByteView signature) = 0;
};

}  // namespace drovanix
