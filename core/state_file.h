// Writing a file into a protected state directory as a new file object.
#pragma once

#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

// Writes `data` to `path` as a new file: under a temporary name beside it,
// opened without sharing, then put in the place of whatever stood at
// `path`. A handle that anyone held on the old file reaches only the old
// file. A failed write leaves no temporary file behind and `path` as it was.
Error writeStateFile(Platform& platform, const std::string& path, ByteView data, FileMode mode);

}  // namespace drovanix
