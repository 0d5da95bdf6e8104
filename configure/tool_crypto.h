// The cryptography with which the configure tool checks configuration
// signatures the way the launcher does: the system's (CNG, the launcher's
// own) in the tool's Windows build, OpenSSL's libcrypto elsewhere.
#pragma once

#include <memory>

#include "core/platform/crypto.h"

namespace drovanix::configure {

std::unique_ptr<Crypto> makeToolCrypto();

}  // namespace drovanix::configure
