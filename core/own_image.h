// The launcher's own file. Windows names it by path, and a running program
// can be renamed: another file may stand at that path by the time it is
// opened. Only the file the running image was loaded from is read, and an
// elevated run of a signed image checks that its signature still holds.
#pragma once

#include <memory>

#include "core/error.h"
#include "core/platform/file_system.h"
#include "core/result.h"

namespace drovanix {

// The running executable's file, opened by its path and found to be the
// file the running image was loaded from.
Result<std::unique_ptr<ImageFile>> openOwnImage(FileSystem& files);

// An error unless WinVerifyTrust finds `image`'s Authenticode signature
// valid.
Error requireValidSignature(ImageFile& image);

}  // namespace drovanix
