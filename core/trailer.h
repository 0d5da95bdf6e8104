// The configuration trailer at the end of the launcher's own executable:
//   payload (N bytes) | N as uint32 little-endian | magic (18 ASCII bytes)
// "DROVANIX_CONFIG_V2" carries a JSON LauncherConfig, "DROVANIX_CONFIG_V1"
// a bare quick-support RustDesk file name. 1 <= N <= 16384.
//
// A key-signed configuration is a trailer followed by a signature block:
//   trailer | signature (64 bytes: r || s) | "DROVANIX_SIGNED_V1"
// the ECDSA P-256 signature over SHA-256 of the trailer's bytes by the
// configuration key built into the launcher. It binds the trailer's form and
// its whole payload.
//
// Which configuration the launcher acts on:
// - unsigned image (no certificate table), no key built in: the trailer at
//   the end of the file;
// - unsigned image, key built in: only a key-signed configuration at the end
//   of the file that verifies with the key;
// - signed image: a key-signed configuration at the end of the file that
//   verifies with the key, else the signed-in trailer, the one that ends
//   where the certificate table starts (after at most 7 zero bytes of
//   signing padding, and with any signature block after it skipped). Nothing
//   else in or after the certificate table, outside the bytes the signature
//   covers, is acted on.
// A file that is not a PE image counts as unsigned: Windows would not run
// it, and a signature of it could not be valid. An image whose certificate
// table cannot be used (its headers beyond the first 64 KiB, its security
// entry pointing outside the file or into the image) is acted on not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/launcher_config.h"
#include "core/platform/crypto.h"
#include "core/platform/file_system.h"
#include "core/result.h"

namespace drovanix {

inline constexpr std::string_view trailerMagicV1 = "DROVANIX_CONFIG_V1";
inline constexpr std::string_view trailerMagicV2 = "DROVANIX_CONFIG_V2";
inline constexpr std::uint32_t maxTrailerPayload = 16384;
inline constexpr std::size_t trailerFixedSize = 4 + 18;  // length field and magic

inline constexpr std::string_view signatureMagic = "DROVANIX_SIGNED_V1";
inline constexpr std::size_t signatureBlockSize = p256SignatureSize + 18;

// In a launcher built with a configuration key, the key is stored as this
// marker immediately followed by the key's point X || Y, once in the image.
inline constexpr std::string_view configurationKeyMarker = "DROVANIX_CONFIG_KEY_P256";

enum class ConfigPlace : unsigned char {
  endOfFile,               // of an unsigned image, or after a certificate table
  beforeCertificateTable,  // signed in
  inCertificateTable,      // the end of a certificate table that ends the file
};

enum class ConfigVoucher : unsigned char {
  nothing,
  launcherSignature,  // the Authenticode signature covers it
  configurationKey,   // its signature block verifies with the launcher's key
};

// One configuration found in a launcher's file.
struct FoundConfig {
  ConfigPlace place = ConfigPlace::endOfFile;
  std::string_view magic;  // trailerMagicV1 or trailerMagicV2
  Bytes payload;
  Bytes signature;  // r || s from a signature block after the trailer; empty: none
  ConfigVoucher voucher = ConfigVoucher::nothing;
};

enum class ConfigChoice : unsigned char { none, atEnd, signedIn };

// Where a launcher's configuration lies and which one the launcher acts on.
struct ConfigLocation {
  bool imageSigned = false;
  std::optional<FoundConfig> atEnd;     // the configuration that ends the file
  std::optional<FoundConfig> signedIn;  // signed image: the one in front of its table
  ConfigChoice actsOn = ConfigChoice::none;

  const FoundConfig* actedOn() const;
};

// Applies the launcher's rule to `file` (of `size` bytes), whose launcher
// was built with `configurationKey` (X || Y; empty: no key), and fills
// `where` (a fresh record) as far as the file could be read. The error is
// the launcher's when it acts on nothing: the file cannot be read, its
// certificate table is invalid, a trailer's length is invalid, a signature
// cannot be checked, or no configuration is one the launcher may act on.
Error locateLauncherConfig(InputFile& file, std::int64_t size, ByteView configurationKey,
                           Crypto& crypto, ConfigLocation& where);

// The configuration a launcher acts on, and what its file is.
struct ActedOnConfig {
  LauncherConfig config;
  bool imageSigned = false;  // the file is a PE image with a certificate table
};

// Reads and checks the configuration that the launcher in `file` acts on.
Result<ActedOnConfig> readLauncherConfig(InputFile& file, Crypto& crypto,
                                         ByteView configurationKey);

// The whole trailer of the form `magic` (payload, length and magic) that
// ends `bytes` into `trailer`, which stays empty when `bytes` do not end in
// that magic; an error for a length field that does not fit.
Error trailerAtEnd(ByteView bytes, std::string_view magic, ByteView& trailer);

// The bytes that configure a launcher when appended to it. The payload must
// hold 1 to 16384 bytes.
Bytes encodeTrailer(ByteView payload, std::string_view magic);

}  // namespace drovanix
