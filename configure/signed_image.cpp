#include "configure/signed_image.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/little_endian.h"
#include "core/trailer.h"

namespace drovanix::configure {
namespace {

// The certificate table holds WIN_CERTIFICATE entries: dwLength (header
// included), wRevision, wCertificateType, then the certificate, each entry
// starting on an 8-byte boundary.
constexpr std::uint64_t certificateHeaderSize = 8;
constexpr std::uint64_t certificateTypeOffset = 6;
constexpr std::uint16_t pkcsSignedDataType = 0x0002;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr std::uint64_t certificateAlignment = 8;

// The security directory holds 32-bit file offsets, so nothing it describes
// can end beyond 4 GiB.
constexpr std::uint64_t maxImageSize = 0xffffffffu;

constexpr unsigned char derSequenceTag = 0x30;
constexpr std::uint64_t maxDerLengthBytes = 4;

std::uint64_t alignUp(std::uint64_t value) {
  return (value + certificateAlignment - 1) / certificateAlignment * certificateAlignment;
}

// The length of the trailer that ends `image`, if its last bytes form one
// that the launcher would accept.
std::optional<std::uint64_t> trailingTrailerSize(ByteView image) {
  if (image.size() < trailerFixedSize) return std::nullopt;
  const ByteView magic = image.substr(image.size() - trailerMagicV1.size());
  if (magic != trailerMagicV1 && magic != trailerMagicV2) return std::nullopt;
  const std::uint64_t payload = readLittleEndian32(image, image.size() - trailerFixedSize);
  if (payload == 0 || payload > maxTrailerPayload) return std::nullopt;
  if (payload + trailerFixedSize > image.size()) return std::nullopt;
  return payload + trailerFixedSize;
}

// The length of the configuration that ends `image`: a trailer, or a
// trailer followed by the signature block of a configuration key.
std::optional<std::uint64_t> trailingConfigurationSize(ByteView image) {
  if (image.size() < signatureBlockSize ||
      !image.ends_with(signatureMagic)) {
    return trailingTrailerSize(image);
  }
  const auto trailer =
      trailingTrailerSize(image.substr(0, image.size() - signatureBlockSize));
  if (!trailer) return std::nullopt;
  return *trailer + signatureBlockSize;
}

// `image` without the configurations appended to it, never cutting below
// `floor` (the end of what the executable itself needs).
ByteView withoutAppendedConfigurations(ByteView image, std::uint64_t floor) {
  while (auto size = trailingConfigurationSize(image)) {
    if (image.size() - *size < floor) break;
    image.remove_suffix(*size);
  }
  return image;
}

struct LastCertificate {
  std::uint64_t entry;      // file offset of its WIN_CERTIFICATE header
  std::uint64_t entrySize;  // dwLength
};

// Walks the certificate entries; their aligned lengths must cover the table
// exactly, or cutting and extending the last one could damage the others.
Result<LastCertificate> lastCertificate(ByteView image, const PeLayout& layout) {
  const std::uint64_t tableEnd = layout.certificateTableOffset + layout.certificateTableSize;
  std::uint64_t entry = layout.certificateTableOffset;
  LastCertificate last{};
  while (entry < tableEnd) {
    if (tableEnd - entry < certificateHeaderSize) {
      return Error("certificate table size does not match its entries");
    }
    const std::uint64_t length = readLittleEndian32(image, entry);
    if (length < certificateHeaderSize || length > tableEnd - entry) {
      return Error("certificate table entry is malformed");
    }
    last = {entry, length};
    entry += alignUp(length);
  }
  if (entry != tableEnd) return Error("certificate table size does not match its entries");
  if (readLittleEndian16(image, last.entry + certificateTypeOffset) != pkcsSignedDataType) {
    return Error("last certificate is not a PKCS#7 signature");
  }
  return last;
}

// The size of the DER-encoded PKCS#7 SignedData at the start of `blob`;
// whatever follows it inside the entry is padding or an earlier
// configuration.
Result<std::uint64_t> derSignatureSize(ByteView blob) {
  const Error notDer("signature is not a DER-encoded PKCS#7 blob");
  if (blob.size() < 2 || static_cast<unsigned char>(blob[0]) != derSequenceTag) return notDer;
  const auto first = static_cast<unsigned char>(blob[1]);
  std::uint64_t header = 2;
  std::uint64_t content = first;
  if (first >= 0x80) {
    // Long form; 0x80 alone is BER's indefinite length, which DER forbids.
    const std::uint64_t lengthBytes = first & 0x7f;
    if (lengthBytes == 0 || lengthBytes > maxDerLengthBytes) return notDer;
    if (blob.size() < header + lengthBytes) return notDer;
    content = 0;
    for (std::uint64_t i = 0; i < lengthBytes; ++i) {
      content = content << 8 | static_cast<unsigned char>(blob[header + i]);
    }
    header += lengthBytes;
  }
  if (content > blob.size() - header) {
    return Error("signature is longer than its certificate entry");
  }
  return header + content;
}

Error checkWellFormed(ByteView configuration) {
  const auto size = trailingConfigurationSize(configuration);
  if (!size || *size != configuration.size()) return Error("configuration trailer is malformed");
  return {};
}

Result<Bytes> appendConfiguration(ByteView image, const PeLayout& layout,
                                  ByteView configuration) {
  const ByteView unconfigured = withoutAppendedConfigurations(image, layout.imageDataEnd);
  if (unconfigured.size() + configuration.size() > maxImageSize) {
    return Error("configured executable would exceed 4 GiB");
  }
  Bytes out(unconfigured);
  out.append(configuration);
  return out;
}

// The configuration ends the last certificate entry: whatever followed its
// signature is dropped, and zero padding in front of the configuration keeps
// the table a multiple of 8 bytes long while the configuration stays the
// last bytes of the file.
Result<Bytes> configurationInCertificateTable(ByteView image, const PeLayout& layout,
                                              ByteView configuration) {
  const std::uint64_t tableEnd = layout.certificateTableOffset + layout.certificateTableSize;
  // A signed launcher configured by a plain append still has its table right
  // in front of the appended configurations.
  const ByteView signedImage = withoutAppendedConfigurations(image, tableEnd);
  if (signedImage.size() != tableEnd) {
    return Error("certificate table is not at the end of the file");
  }
  const auto last = lastCertificate(signedImage, layout);
  if (!last.ok()) return last.error();
  const std::uint64_t blob = last.value().entry + certificateHeaderSize;
  const auto signature =
      derSignatureSize(signedImage.substr(blob, last.value().entrySize - certificateHeaderSize));
  if (!signature.ok()) return signature.error();

  const std::uint64_t signatureEnd = blob + signature.value();
  const std::uint64_t newEnd = alignUp(signatureEnd + configuration.size());
  if (newEnd > maxImageSize) return Error("configured executable would exceed 4 GiB");

  Bytes out(signedImage.substr(0, signatureEnd));
  out.append(newEnd - configuration.size() - signatureEnd, '\0');
  out.append(configuration);
  // Both lengths end within 4 GiB, as checked above.
  writeLittleEndian32(out, last.value().entry,
                      static_cast<std::uint32_t>(newEnd - last.value().entry));
  writeLittleEndian32(out, layout.securityEntryOffset + 4,
                      static_cast<std::uint32_t>(newEnd - layout.certificateTableOffset));
  if (readLittleEndian32(image, layout.checkSumOffset) != 0) {
    writeLittleEndian32(out, layout.checkSumOffset, peChecksum(out, layout.checkSumOffset));
  }
  return out;
}

}  // namespace

const char* peProblemText(PeProblem problem) {
  switch (problem) {
    case PeProblem::none: return "executable is a PE image";
    case PeProblem::tooShortForDosHeader: return "executable is too short for a DOS header";
    case PeProblem::noMzSignature: return "executable has no MZ signature";
    case PeProblem::peHeaderBeyondEnd: return "PE header lies beyond the end of the file";
    case PeProblem::noPeSignature: return "executable has no PE signature";
    case PeProblem::optionalHeaderTruncated: return "optional header is truncated";
    case PeProblem::unknownOptionalHeader: return "optional header is neither PE32 nor PE32+";
    case PeProblem::noSecurityEntry: return "optional header has no security directory entry";
    case PeProblem::sectionTableTruncated: return "section table is truncated";
    case PeProblem::sectionDataBeyondEnd: return "section data lies beyond the end of the file";
    case PeProblem::headersBeyondReach: return "PE headers reach beyond the first 64 KiB";
    case PeProblem::tableBeyondEnd: return "certificate table lies beyond the end of the file";
    case PeProblem::tableOverlapsImage: return "certificate table overlaps the image";
    case PeProblem::tableMisaligned: return "certificate table is not 8-byte aligned";
    case PeProblem::tableTooShort: return "certificate table is too short for a certificate entry";
  }
  return "executable is damaged";
}

std::uint32_t peChecksum(ByteView image, std::uint64_t checkSumOffset) {
  const auto byteAt = [&](std::uint64_t at) -> std::uint32_t {
    if (at >= image.size()) return 0;  // an odd length ends with a half word
    if (at >= checkSumOffset && at < checkSumOffset + 4) return 0;
    return static_cast<unsigned char>(image[at]);
  };
  std::uint32_t sum = 0;
  for (std::uint64_t at = 0; at < image.size(); at += 2) {
    sum += byteAt(at) | byteAt(at + 1) << 8;
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return sum + static_cast<std::uint32_t>(image.size());
}

Result<Bytes> placeTrailer(ByteView image, ByteView configuration) {
  if (auto error = checkWellFormed(configuration)) return error;
  const PeLayout layout = readPeLayout(image);
  if (layout.problem != PeProblem::none) return Error(peProblemText(layout.problem));
  if (layout.certificateTableSize == 0) return appendConfiguration(image, layout, configuration);
  return configurationInCertificateTable(image, layout, configuration);
}

}  // namespace drovanix::configure
