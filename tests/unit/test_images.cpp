#include "tests/unit/test_images.h"

#include <memory>
#include <utility>

#include "core/own_image.h"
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

const Bytes& smallLauncherImage() {
  static const Bytes built = [] {
    Bytes image(0x400, '\0');
    image.replace(0, 2, "MZ");
    put32(image, 0x3C, 0x80);
    image.replace(0x80, 4, Bytes("PE\0\0", 4));
    put32(image, 0x84, 0x00018664);  // x64, one section
    put32(image, 0x94, 240);         // size of the optional header
    put32(image, 0x98, 0x20B);       // PE32+
    put32(image, 0x98 + 108, 16);    // data directory entries
    image.replace(0x188, 5, ".text");
    put32(image, 0x188 + 16, 0x200);  // raw size
    put32(image, 0x188 + 20, 0x200);  // raw offset
    for (std::size_t i = 0x200; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    return image;
  }();
  return built;
}

Bytes signedImage(Bytes image) {
  image.append((8 - image.size() % 8) % 8, '\0');
  Bytes entry(8, '\0');
  entry += Bytes("\x30\x81\x40", 3) + Bytes(0x40, '\xA5');
  entry.append((8 - entry.size() % 8) % 8, '\0');
  put32(entry, 0, static_cast<std::uint32_t>(entry.size()));
  put32(entry, 4, 0x00020200);  // revision 2.0, PKCS#7 signed data
  put32(image, securityEntry, static_cast<std::uint32_t>(image.size()));
  put32(image, securityEntry + 4, static_cast<std::uint32_t>(entry.size()));
  return image + entry;
}

void setRunningExecutable(FakePlatform& fake, Bytes executable) {
  fake.files.addFile(fake.files.executable, std::move(executable));
  fake.files.runningImage = fake.files.object(fake.files.executable);
}

Result<LauncherConfig> readOwnConfig(FakePlatform& fake) {
  Result<std::unique_ptr<ImageFile>> image = openOwnImage(fake.files);
  if (!image.ok()) return image.error();
  Result<ActedOnConfig> read =
      readLauncherConfig(*image.value(), fake.crypto, fake.platform().configurationKey);
  if (!read.ok()) return read.error();
  return read.value().config;
}

Result<LauncherConfig> readAsLauncher(FakePlatform& fake, Bytes executable) {
  setRunningExecutable(fake, std::move(executable));
  return readOwnConfig(fake);
}

Result<LauncherConfig> readAsLauncher(Bytes executable) {
  FakePlatform fake;
  return readAsLauncher(fake, std::move(executable));
}

}  // namespace drovanix::testing
