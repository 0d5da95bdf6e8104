#include <memory>

#include "configure/tool_crypto.h"
#include "windows/crypto_windows.h"

namespace drovanix::configure {

std::unique_ptr<Crypto> makeToolCrypto() { return std::make_unique<windows::WindowsCrypto>(); }

}  // namespace drovanix::configure
