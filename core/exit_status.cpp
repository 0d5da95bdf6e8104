#include "core/exit_status.h"

#include <string>

#include "core/hex_digits.h"

namespace drovanix {

namespace {

// Windows status codes (0xc0000005 and the like) only read well in hex.
constexpr std::uint32_t firstHexStatus = 0x10000;

}  // namespace

Error exitStatusError(std::uint32_t code) {
  if (code == 0) return {};
  if (code < firstHexStatus) return Error("exit status " + std::to_string(code));
  return Error("exit status 0x" + hexDigits(code));
}

}  // namespace drovanix
