// Whether an open file is the file the running image was loaded from, as
// the kernel knows it: a path can name another file by the time it is
// opened, since a running program's file can be renamed.
#pragma once

#include <windows.h>

#include <string>

#include "core/result.h"

namespace drovanix::windows {

// Maps a small read-only view of `file` and asks ntdll's
// NtAreMappedFilesTheSame whether it and the running image's base are
// mapped from the same file. A hard link to the image's file is the same
// file; a byte-identical copy is not. `path` names `file` in errors.
Result<bool> isRunningImageFile(HANDLE file, const std::string& path);

}  // namespace drovanix::windows
