// The system's cryptographic random source.
#pragma once

#include <cstddef>

#include "core/error.h"

namespace drovanix::windows {

// Fills `buffer` from the system-preferred random number generator.
Error fillRandom(void* buffer, std::size_t size);

}  // namespace drovanix::windows
