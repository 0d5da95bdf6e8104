// Reading the tool's inputs within bounds, and all-or-nothing writing of
// its output. Paths are UTF-8 text on every system.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/result.h"

namespace drovanix::configure {

// The largest launcher file the tool reads: 4 GiB less one byte. A PE file
// places its certificate table, where a signed launcher's configuration
// goes, with a 32-bit file offset and a 32-bit size, and the configuration's
// own length is 32 bits: no file past 4 GiB is a launcher it can configure.
inline constexpr std::uint64_t largestLauncherFile = 0xFFFFFFFFu;

// The largest configuration or key file: far more than any of them needs,
// little enough to hold in memory whatever the file turns out to be.
inline constexpr std::uint64_t largestSmallFile = 1u << 20;

// A launcher, read whole: a regular file (or a link to one) no larger than
// largestLauncherFile, which is checked before anything is read.
Result<Bytes> readLauncherFile(const std::string& path);

// A configuration or a key: any file that can be read, a pipe included, of
// at most largestSmallFile bytes.
Result<Bytes> readWholeFile(const std::string& path);

// Refuses an --output that names the input file, however it is spelled
// (another drive letter, "\\?\", a hard link, a link), told by what the
// file system says of the two files; and an --output that names something
// other than a regular file (a directory, a device, a pipe, or a link to
// one), which the copy would replace.
Error checkOutputReplaceable(const std::string& input, const std::string& output);

// Writes `content` beside `path` under a new temporary name, flushes it to
// the disk, and renames it into place, so that even after a crash `path`
// is either the old file or the new one, whole. Only a regular file is
// replaced; on failure the temporary file is gone and `path` is as it was.
Error replaceFile(const std::string& path, ByteView content);

}  // namespace drovanix::configure
