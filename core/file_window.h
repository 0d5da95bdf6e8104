// Reading one stretch of an open file: the launcher reads its own headers
// and configuration this way, never its whole file.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/platform/file_system.h"
#include "core/result.h"

namespace drovanix {

// Replaces `bytes` with the `count` bytes at `offset`, which the caller has
// checked lie inside the file. Failures read "seek to launcher
// configuration: %w" and "read launcher configuration: %w".
Error readWindow(InputFile& file, std::uint64_t offset, std::uint64_t count, Bytes& bytes);

}  // namespace drovanix
