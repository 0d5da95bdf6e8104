#include "tests/unit/test_images.h"

#include <utility>

#include "core/trailer.h"

namespace drovanix::testing {

Bytes littleEndian32(std::uint32_t value) {
  Bytes field(4, '\0');
  put32(field, 0, value);
  return field;
}

void put32(Bytes& image, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get32(ByteView image, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(image[at + i]);
  return value;
}

Bytes v1Trailer(ByteView filename) { return encodeTrailer(filename, trailerMagicV1); }
Bytes v2Trailer(ByteView json) { return encodeTrailer(json, trailerMagicV2); }
Bytes v2Trailer(const LauncherConfig& config) { return v2Trailer(encodeLauncherConfig(config)); }

LauncherConfig quickSupportConfig(const std::string& filename) {
  LauncherConfig config;
  config.mode = modeQuickSupport;
  config.filename = filename;
  return config;
}

void setRunningExecutable(FakePlatform& fake, Bytes executable) {
  fake.files.addFile(fake.files.executable, std::move(executable));
}

Result<LauncherConfig> readAsLauncher(FakePlatform& fake, Bytes executable) {
  setRunningExecutable(fake, std::move(executable));
  return readLauncherConfig(fake.files);
}

Result<LauncherConfig> readAsLauncher(Bytes executable) {
  FakePlatform fake;
  return readAsLauncher(fake, std::move(executable));
}

}  // namespace drovanix::testing
