// The configuration trailer at the end of the launcher's own executable:
//   payload (N bytes) | N as uint32 little-endian | magic (18 ASCII bytes)
// "DROVANIX_CONFIG_V2" carries a JSON LauncherConfig, "DROVANIX_CONFIG_V1"
// a bare quick-support RustDesk file name. 1 <= N <= 16384.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/launcher_config.h"
#include "core/platform/file_system.h"
#include "core/result.h"

namespace drovanix {

inline constexpr std::string_view trailerMagicV1 = "DROVANIX_CONFIG_V1";
inline constexpr std::string_view trailerMagicV2 = "DROVANIX_CONFIG_V2";
inline constexpr std::uint32_t maxTrailerPayload = 16384;
inline constexpr std::size_t trailerFixedSize = 4 + 18;  // length field and magic

// Looks for the trailer of one form at the end of `file` (of `size` bytes):
// its payload, nullopt when the file does not end in `magic`, or an error.
Result<std::optional<Bytes>> readTrailer(InputFile& file, std::int64_t size,
                                         std::string_view magic);

// Reads and checks the trailer of the running executable: V2 first, then V1.
Result<LauncherConfig> readLauncherConfig(FileSystem& files);

// The bytes that configure a launcher when appended to it. The payload must
// hold 1 to 16384 bytes.
Bytes encodeTrailer(ByteView payload, std::string_view magic);

}  // namespace drovanix
