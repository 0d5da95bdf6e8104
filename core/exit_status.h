// The error of a child program that ended with a non-zero exit status.
#pragma once

#include <cstdint>

#include "core/error.h"

namespace drovanix {

// Success for 0; otherwise "exit status <decimal>", or "exit status 0x<hex>"
// (lower case, no leading zeros) from 65536 on, where Windows status codes
// such as an access violation belong.
Error exitStatusError(std::uint32_t code);

}  // namespace drovanix
