// Launcher images for the tests of the configuration trailer: trailers
// behind an executable's bytes, the little-endian fields of trailers and PE
// headers, and what the launcher reads from such an image as its own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/launcher_config.h"
#include "tests/unit/fake_platform.h"

namespace drovanix::testing {

// A 32-bit little-endian field, as trailer lengths and PE headers hold them.
Bytes littleEndian32(std::uint32_t value);
void put32(Bytes& image, std::size_t at, std::uint32_t value);
std::uint32_t get32(ByteView image, std::size_t at);

Bytes v1Trailer(ByteView filename);
Bytes v2Trailer(ByteView json);
Bytes v2Trailer(const LauncherConfig& config);

// The record a V1 trailer naming `filename` stands for.
LauncherConfig quickSupportConfig(const std::string& filename);

// The smallest PE32+ executable the configure tool accepts: headers and one
// section of 0x200 bytes.
const Bytes& smallLauncherImage();
// Where the security directory entry (offset, size) of that image lies.
inline constexpr std::size_t securityEntry = 0x98 + 112 + 4 * 8;

// `image` signed: zero padding to 8 bytes, then an Authenticode certificate
// table with one entry holding a DER SEQUENCE (the placement only reads its
// length).
Bytes signedImage(Bytes image);

// Makes `executable` the file of the fake's running launcher.
void setRunningExecutable(FakePlatform& fake, Bytes executable);

// The configuration the launcher reads from its own file, as it stands.
Result<LauncherConfig> readOwnConfig(FakePlatform& fake);

// The configuration the launcher reads when `executable` is its own file.
Result<LauncherConfig> readAsLauncher(FakePlatform& fake, Bytes executable);
Result<LauncherConfig> readAsLauncher(Bytes executable);

}  // namespace drovanix::testing
