// The system's cryptographic services (CNG on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Crypto {
 public:
  virtual ~Crypto() = default;
  virtual Result<Bytes> randomBytes(std::size_t count) = 0;
  virtual Result<Sha256Digest> sha256(ByteView data) = 0;
};

}  // namespace drovanix
