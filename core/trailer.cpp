#include "core/trailer.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "core/file_window.h"
#include "core/filename.h"
#include "core/little_endian.h"
#include "core/pe_image.h"

namespace drovanix {

namespace {

// The farthest back from its end that a configuration reaches: the largest
// trailer and a signature block.
constexpr std::uint64_t configurationReach =
    maxTrailerPayload + trailerFixedSize + signatureBlockSize;

// Signing pads the file with zeros to the certificate table's 8-byte
// boundary. A trailer and a signature block end with their magic, never
// with a zero, so the padding is plain.
constexpr std::uint64_t maxSigningPadding = 7;

// The configuration that ends at `end`, or up to `padding` zero bytes in
// front of it: a signature block, if any, and the trailer in front of it.
// A signature block is checked against `key`, when there is one, while the
// trailer's bytes are at hand.
Error readConfigEndingAt(InputFile& file, std::uint64_t end, std::uint64_t padding,
                         ConfigPlace place, ByteView key, Crypto& crypto,
                         std::optional<FoundConfig>& found) {
  const std::uint64_t reach = std::min(end, configurationReach + padding);
  Bytes window;
  if (Error e = readWindow(file, end - reach, reach, window)) return e;
  ByteView bytes = window;
  for (std::uint64_t i = 0; i < padding && bytes.ends_with('\0'); ++i) bytes.remove_suffix(1);

  ByteView signature;
  if (bytes.size() >= signatureBlockSize && bytes.ends_with(signatureMagic)) {
    signature = bytes.substr(bytes.size() - signatureBlockSize, p256SignatureSize);
    bytes.remove_suffix(signatureBlockSize);
  }
  // Both magics are as long, so at most one ends the bytes.
  const std::string_view magic = bytes.ends_with(trailerMagicV2) ? trailerMagicV2 : trailerMagicV1;
  ByteView trailer;
  if (Error e = trailerAtEnd(bytes, magic, trailer)) return e;
  if (trailer.empty()) return {};
  ConfigVoucher voucher = ConfigVoucher::nothing;
  if (!key.empty() && !signature.empty()) {
    Result<bool> verified = crypto.verifyP256(key, trailer, signature);
    if (!verified.ok()) return Error("verify launcher configuration signature", verified.error());
    if (verified.value()) voucher = ConfigVoucher::configurationKey;
  }
  trailer.remove_suffix(trailerFixedSize);
  found.emplace(FoundConfig{place, magic, Bytes(trailer), Bytes(signature), voucher});
  return {};
}

// The launcher's rule, once the configurations are found and vouched for:
// which one it acts on, or why none.
Error choose(ConfigLocation& where, bool haveKey) {
  const FoundConfig* end = where.atEnd ? &*where.atEnd : nullptr;
  const bool endKeySigned = end != nullptr && !end->signature.empty();
  const bool asBefore = !where.imageSigned && !haveKey;
  if (end != nullptr && (end->voucher == ConfigVoucher::configurationKey ||
                         (asBefore && !endKeySigned))) {
    where.actsOn = ConfigChoice::atEnd;
    return {};
  }
  if (where.signedIn) {
    where.actsOn = ConfigChoice::signedIn;
    return {};
  }
  if (end == nullptr || asBefore) return Error("launcher configuration is missing");
  if (endKeySigned && haveKey) return Error("launcher configuration signature is invalid");
  if (where.imageSigned) {
    return Error("launcher configuration is not covered by the launcher's signature");
  }
  return Error("launcher configuration is not signed with the configuration key");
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

const FoundConfig* ConfigLocation::actedOn() const {
  if (actsOn == ConfigChoice::atEnd) return &*atEnd;
  if (actsOn == ConfigChoice::signedIn) return &*signedIn;
  return nullptr;
}

Error trailerAtEnd(ByteView bytes, std::string_view magic, ByteView& trailer) {
  const std::uint64_t fixedSize = magic.size() + 4;
  if (bytes.size() < fixedSize || !bytes.ends_with(magic)) return {};
  const std::uint32_t length = readLittleEndian32(bytes, bytes.size() - fixedSize);
  if (length == 0 || length > maxTrailerPayload || length + fixedSize > bytes.size()) {
    return Error("launcher configuration length is invalid");
  }
  trailer = bytes.substr(bytes.size() - fixedSize - length);
  return {};
}

Error locateLauncherConfig(InputFile& file, std::int64_t size, ByteView configurationKey,
                           Crypto& crypto, ConfigLocation& where) {
  const auto fileSize = static_cast<std::uint64_t>(size);
  Bytes headers;
  if (Error e = readWindow(file, 0, std::min(fileSize, peHeadersReach), headers)) return e;
  const PeLayout pe = readPeLayout(headers, fileSize);
  // A file that is no PE image counts as unsigned; a signed one needs a
  // certificate table that can be found and lies where a table can.
  if (isPeImage(pe.problem) && pe.problem != PeProblem::none) {
    return Error("launcher signature table is invalid");
  }

  where.imageSigned = pe.problem == PeProblem::none && pe.certificateTableSize != 0;
  const bool tableEndsFile = pe.certificateTableOffset + pe.certificateTableSize == fileSize;
  if (Error e = readConfigEndingAt(
          file, fileSize, 0,
          where.imageSigned && tableEndsFile ? ConfigPlace::inCertificateTable
                                             : ConfigPlace::endOfFile,
          configurationKey, crypto, where.atEnd)) {
    return e;
  }
  if (where.imageSigned) {
    // A signature block after it is signed bytes like the rest: not checked.
    if (Error e = readConfigEndingAt(file, pe.certificateTableOffset, maxSigningPadding,
                                     ConfigPlace::beforeCertificateTable, ByteView(), crypto,
                                     where.signedIn)) {
      return e;
    }
    if (where.signedIn) where.signedIn->voucher = ConfigVoucher::launcherSignature;
  }
  return choose(where, !configurationKey.empty());
}

Result<ActedOnConfig> readLauncherConfig(InputFile& file, Crypto& crypto,
                                         ByteView configurationKey) {
  Result<std::int64_t> size = file.size();
  if (!size.ok()) return Error("inspect launcher executable", size.error());

  ConfigLocation where;
  if (Error e = locateLauncherConfig(file, size.value(), configurationKey, crypto, where)) {
    return e;
  }
  const FoundConfig* found = where.actedOn();
  Result<LauncherConfig> config = found->magic == trailerMagicV2
                                      ? installingConfig(found->payload)
                                      : quickSupportConfig(found->payload);
  if (!config.ok()) return config.error();
  return ActedOnConfig{std::move(config.value()), where.imageSigned};
}

Bytes encodeTrailer(ByteView payload, std::string_view magic) {
  assert(!payload.empty() && payload.size() <= maxTrailerPayload);
  Bytes trailer(payload);
  appendLittleEndian32(trailer, static_cast<std::uint32_t>(payload.size()));
  trailer += magic;
  return trailer;
}

}  // namespace drovanix
