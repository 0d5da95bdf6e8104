#include "core/pe_image.h"

#include <algorithm>

#include "core/little_endian.h"

namespace drovanix {
namespace {

// PE/COFF layout. The CheckSum field lies at the same place in PE32 and
// PE32+; the data directory does not, since PE32+ widens ImageBase and the
// stack and heap sizes in front of it.
constexpr std::uint64_t dosHeaderSize = 64;
constexpr std::uint64_t peHeaderPointerOffset = 0x3c;
constexpr std::uint64_t peSignatureSize = 4;
constexpr std::uint64_t coffHeaderSize = 20;
constexpr std::uint64_t sectionCountOffset = 2;  // within the COFF header
constexpr std::uint64_t optionalHeaderSizeOffset = 16;
constexpr std::uint16_t pe32Magic = 0x10b;
constexpr std::uint16_t pe32PlusMagic = 0x20b;
constexpr std::uint64_t checkSumFieldOffset = 64;  // within the optional header
constexpr std::uint64_t pe32DirectoryCountOffset = 92;
constexpr std::uint64_t pe32PlusDirectoryCountOffset = 108;
constexpr std::uint64_t directoryEntrySize = 8;
constexpr std::uint64_t securityDirectoryIndex = 4;
constexpr std::uint64_t sectionHeaderSize = 40;
constexpr std::uint64_t sectionRawSizeOffset = 16;  // within a section header
constexpr std::uint64_t sectionRawPointerOffset = 20;

// A WIN_CERTIFICATE entry starts with an 8-byte header, on an 8-byte boundary.
constexpr std::uint64_t certificateHeaderSize = 8;
constexpr std::uint64_t certificateAlignment = 8;

bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && count <= size - offset;
}

// Fills `layout` from the headers in `start`, or returns the problem.
PeProblem readHeaders(ByteView start, std::uint64_t size, PeLayout& layout) {
  // A header the file holds beyond `start` is out of reach; one the file
  // does not hold is `beyondEnd`.
  const auto outside = [&](std::uint64_t offset, std::uint64_t count, PeProblem beyondEnd) {
    if (fits(start.size(), offset, count)) return PeProblem::none;
    return fits(size, offset, count) ? PeProblem::headersBeyondReach : beyondEnd;
  };
  PeProblem problem = outside(0, dosHeaderSize, PeProblem::tooShortForDosHeader);
  if (problem != PeProblem::none) return problem;
  if (start.substr(0, 2) != "MZ") return PeProblem::noMzSignature;
  const std::uint64_t peHeader = readLittleEndian32(start, peHeaderPointerOffset);
  problem = outside(peHeader, peSignatureSize + coffHeaderSize, PeProblem::peHeaderBeyondEnd);
  if (problem != PeProblem::none) return problem;
  if (start.substr(peHeader, peSignatureSize) != ByteView("PE\0\0", 4)) {
    return PeProblem::noPeSignature;
  }
  const std::uint64_t coffHeader = peHeader + peSignatureSize;
  const std::uint64_t sectionCount = readLittleEndian16(start, coffHeader + sectionCountOffset);
  const std::uint64_t optionalSize = readLittleEndian16(start, coffHeader + optionalHeaderSizeOffset);
  const std::uint64_t optionalHeader = coffHeader + coffHeaderSize;
  if (optionalSize < 2) return PeProblem::optionalHeaderTruncated;
  problem = outside(optionalHeader, optionalSize, PeProblem::optionalHeaderTruncated);
  if (problem != PeProblem::none) return problem;
  const std::uint16_t magic = readLittleEndian16(start, optionalHeader);
  if (magic != pe32Magic && magic != pe32PlusMagic) return PeProblem::unknownOptionalHeader;
  const std::uint64_t countField =
      magic == pe32Magic ? pe32DirectoryCountOffset : pe32PlusDirectoryCountOffset;
  const std::uint64_t securityEntry =
      countField + 4 + securityDirectoryIndex * directoryEntrySize;
  if (securityEntry + directoryEntrySize > optionalSize ||
      readLittleEndian32(start, optionalHeader + countField) <= securityDirectoryIndex) {
    return PeProblem::noSecurityEntry;
  }
  const std::uint64_t sectionTable = optionalHeader + optionalSize;
  const std::uint64_t sectionTableEnd = sectionTable + sectionCount * sectionHeaderSize;
  problem = outside(sectionTable, sectionTableEnd - sectionTable, PeProblem::sectionTableTruncated);
  if (problem != PeProblem::none) return problem;

  layout.imageDataEnd = sectionTableEnd;
  for (std::uint64_t header = sectionTable; header < sectionTableEnd; header += sectionHeaderSize) {
    const std::uint64_t rawSize = readLittleEndian32(start, header + sectionRawSizeOffset);
    const std::uint64_t rawPointer = readLittleEndian32(start, header + sectionRawPointerOffset);
    if (rawSize == 0) continue;
    if (!fits(size, rawPointer, rawSize)) return PeProblem::sectionDataBeyondEnd;
    layout.imageDataEnd = std::max(layout.imageDataEnd, rawPointer + rawSize);
  }
  layout.checkSumOffset = optionalHeader + checkSumFieldOffset;
  layout.securityEntryOffset = optionalHeader + securityEntry;
  layout.certificateTableOffset = readLittleEndian32(start, layout.securityEntryOffset);
  layout.certificateTableSize = readLittleEndian32(start, layout.securityEntryOffset + 4);

  // Either field set makes the image signed, or one that claims to be.
  if (layout.certificateTableOffset == 0 && layout.certificateTableSize == 0) {
    return PeProblem::none;
  }
  if (!fits(size, layout.certificateTableOffset, layout.certificateTableSize)) {
    return PeProblem::tableBeyondEnd;
  }
  if (layout.certificateTableOffset < layout.imageDataEnd) return PeProblem::tableOverlapsImage;
  if (layout.certificateTableOffset % certificateAlignment != 0) {
    return PeProblem::tableMisaligned;
  }
  if (layout.certificateTableSize < certificateHeaderSize) return PeProblem::tableTooShort;
  return PeProblem::none;
}

}  // namespace

PeLayout readPeLayout(ByteView start, std::uint64_t size) {
  PeLayout layout;
  layout.problem = readHeaders(start, size, layout);
  return layout;
}

}  // namespace drovanix
