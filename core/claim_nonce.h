// The installation claim nonce: one persistent random text per installation
// token, in ProgramData\DrovanixDesk\managed-install-<sha256 hex>.nonce.
#pragma once

#include <cstddef>
#include <string>

#include "core/platform/platform.h"
#include "core/result.h"

namespace drovanix {

struct ClaimNonce {
  std::string nonce;
  std::string path;
};

// `count` random bytes as unpadded URL-safe base64.
Result<std::string> randomToken(Platform& platform, std::size_t count);

Result<std::string> readClaimNonce(Platform& platform, const std::string& path);

Result<ClaimNonce> loadOrCreateClaimNonce(Platform& platform, const std::string& token);

}  // namespace drovanix
