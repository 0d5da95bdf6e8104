#include "core/trailer.h"

#include <cassert>
#include <memory>
#include <utility>

#include "core/filename.h"

namespace drovanix {

namespace {

std::uint32_t readLittleEndian32(ByteView bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

void appendLittleEndian32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Only the two installing modes travel in a V2 trailer; quick support is
// always a V1 trailer, so "quick-support" here is as wrong as any other text.
Result<LauncherConfig> installingConfig(ByteView payload) {
  Result<LauncherConfig> decoded = decodeLauncherConfig(payload);
  if (!decoded.ok() ||
      (decoded.value().mode != modeManaged && decoded.value().mode != modeCredentials)) {
    return Error("managed launcher configuration is invalid");
  }
  return decoded;
}

Result<LauncherConfig> quickSupportConfig(ByteView payload) {
  std::string name(payload);
  if (Error e = validateFilename(name, true)) return e;
  LauncherConfig config;
  config.mode = modeQuickSupport;
  config.filename = std::move(name);
  return config;
}

}  // namespace

Result<std::optional<Bytes>> readTrailer(InputFile& file, std::int64_t size,
                                         std::string_view magic) {
  using NotFound = std::optional<Bytes>;
  const std::int64_t fixedSize = static_cast<std::int64_t>(magic.size()) + 4;
  if (size < fixedSize) return NotFound();

  if (Error e = file.seek(size - fixedSize)) return Error("seek to launcher configuration", e);
  Result<Bytes> tail = file.read(static_cast<std::size_t>(fixedSize));
  if (!tail.ok()) return Error("read launcher configuration", tail.error());
  if (ByteView(tail.value()).substr(4) != magic) return NotFound();

  const std::uint32_t length = readLittleEndian32(tail.value());
  if (length == 0 || length > maxTrailerPayload || length + fixedSize > size) {
    return Error("launcher configuration length is invalid");
  }

  if (Error e = file.seek(size - fixedSize - length)) {
    return Error("seek to launcher configuration", e);
  }
  Result<Bytes> payload = file.read(length);
  if (!payload.ok()) return Error("read launcher configuration", payload.error());
  return NotFound(std::move(payload).value());
}

Result<LauncherConfig> readLauncherConfig(FileSystem& files) {
  Result<std::string> executable = files.executablePath();
  if (!executable.ok()) return Error("find launcher executable", executable.error());

  // The file closes when `file` goes out of scope, on every way out.
  Result<std::unique_ptr<InputFile>> opened = files.openForReading(executable.value());
  if (!opened.ok()) return Error("open launcher executable", opened.error());
  InputFile& file = *opened.value();

  Result<std::int64_t> size = file.size();
  if (!size.ok()) return Error("inspect launcher executable", size.error());

  // V2 first: whichever trailer was appended last is the one at the end.
  Result<std::optional<Bytes>> v2 = readTrailer(file, size.value(), trailerMagicV2);
  if (!v2.ok()) return v2.error();
  if (v2.value()) return installingConfig(*v2.value());

  Result<std::optional<Bytes>> v1 = readTrailer(file, size.value(), trailerMagicV1);
  if (!v1.ok()) return v1.error();
  if (v1.value()) return quickSupportConfig(*v1.value());

  return Error("launcher configuration is missing");
}

Bytes encodeTrailer(ByteView payload, std::string_view magic) {
  assert(!payload.empty() && payload.size() <= maxTrailerPayload);
  Bytes trailer(payload);
  appendLittleEndian32(trailer, static_cast<std::uint32_t>(payload.size()));
  trailer += magic;
  return trailer;
}

}  // namespace drovanix
