#include "core/pe_image.h"

#include <algorithm>
#include <cassert>

#include "core/file_window.h"
#include "core/memory_file.h"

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

// NumberOfRvaAndSizes and the directory up to the security entry.
constexpr std::uint64_t directoryThroughSecurity =
    4 + (securityDirectoryIndex + 1) * directoryEntrySize;
// The PE signature, the COFF header and as much of the optional header as
// the longer form needs to reach the security entry.
constexpr std::uint64_t ntHeadersWindow =
    peSignatureSize + coffHeaderSize + pe32PlusDirectoryCountOffset + directoryThroughSecurity;

// A WIN_CERTIFICATE entry starts with an 8-byte header, on an 8-byte boundary.
constexpr std::uint64_t certificateHeaderSize = 8;
constexpr std::uint64_t certificateAlignment = 8;

bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
  return offset <= size && count <= size - offset;
}

std::uint16_t readU16(ByteView bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t readU32(ByteView bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(readU16(bytes, at)) |
         static_cast<std::uint32_t>(readU16(bytes, at + 2)) << 16;
}

PeLayout flawed(PeProblem problem) {
  PeLayout layout;
  layout.problem = problem;
  return layout;
}

// The end of the headers and of every section's raw data, or the problem
// with the section table.
Result<PeLayout> readSections(InputFile& file, std::uint64_t size, std::uint64_t sectionTable,
                              std::uint16_t sectionCount) {
  const std::uint64_t tableSize = sectionCount * sectionHeaderSize;
  if (!fits(size, sectionTable, tableSize)) return flawed(PeProblem::sectionTableTruncated);
  Result<Bytes> table = readWindow(file, sectionTable, tableSize);
  if (!table.ok()) return table.error();

  PeLayout layout;
  layout.imageDataEnd = sectionTable + tableSize;
  for (std::uint64_t header = 0; header < tableSize; header += sectionHeaderSize) {
    const std::uint64_t rawSize = readU32(table.value(), header + sectionRawSizeOffset);
    const std::uint64_t rawPointer = readU32(table.value(), header + sectionRawPointerOffset);
    if (rawSize == 0) continue;
    if (!fits(size, rawPointer, rawSize)) return flawed(PeProblem::sectionDataBeyondEnd);
    layout.imageDataEnd = std::max(layout.imageDataEnd, rawPointer + rawSize);
  }
  return layout;
}

PeProblem certificateTableProblem(const PeLayout& layout, std::uint64_t size) {
  if (!fits(size, layout.certificateTableOffset, layout.certificateTableSize)) {
    return PeProblem::tableBeyondEnd;
  }
  if (layout.certificateTableOffset < layout.imageDataEnd) return PeProblem::tableOverlapsImage;
  if (layout.certificateTableOffset % certificateAlignment != 0) return PeProblem::tableMisaligned;
  if (layout.certificateTableSize < certificateHeaderSize) return PeProblem::tableTooShort;
  return PeProblem::none;
}

}  // namespace

Result<PeLayout> readPeLayout(InputFile& file, std::uint64_t size) {
  if (size < dosHeaderSize) return flawed(PeProblem::tooShortForDosHeader);
  Result<Bytes> dos = readWindow(file, 0, dosHeaderSize);
  if (!dos.ok()) return dos.error();
  if (ByteView(dos.value()).substr(0, 2) != "MZ") return flawed(PeProblem::noMzSignature);
  const std::uint64_t peHeader = readU32(dos.value(), peHeaderPointerOffset);
  if (!fits(size, peHeader, peSignatureSize + coffHeaderSize)) {
    return flawed(PeProblem::peHeaderBeyondEnd);
  }

  Result<Bytes> nt = readWindow(file, peHeader, std::min(size - peHeader, ntHeadersWindow));
  if (!nt.ok()) return nt.error();
  const ByteView headers = nt.value();
  if (headers.substr(0, peSignatureSize) != ByteView("PE\0\0", 4)) {
    return flawed(PeProblem::noPeSignature);
  }
  const std::uint64_t coffHeader = peSignatureSize;  // within the window
  const std::uint16_t sectionCount = readU16(headers, coffHeader + sectionCountOffset);
  const std::uint64_t optionalSize = readU16(headers, coffHeader + optionalHeaderSizeOffset);
  const std::uint64_t optionalHeader = coffHeader + coffHeaderSize;  // within the window
  if (optionalSize < 2 || !fits(size, peHeader + optionalHeader, optionalSize)) {
    return flawed(PeProblem::optionalHeaderTruncated);
  }
  // The window now holds at least the optional header's first 2 bytes, and
  // all of it up to the security entry once that entry is found to fit.
  const std::uint16_t magic = readU16(headers, optionalHeader);
  if (magic != pe32Magic && magic != pe32PlusMagic) {
    return flawed(PeProblem::unknownOptionalHeader);
  }
  const std::uint64_t countField =
      magic == pe32Magic ? pe32DirectoryCountOffset : pe32PlusDirectoryCountOffset;
  const std::uint64_t securityEntry = countField + directoryThroughSecurity - directoryEntrySize;
  if (securityEntry + directoryEntrySize > optionalSize ||
      readU32(headers, optionalHeader + countField) <= securityDirectoryIndex) {
    return flawed(PeProblem::noSecurityEntry);
  }

  Result<PeLayout> layout =
      readSections(file, size, peHeader + optionalHeader + optionalSize, sectionCount);
  if (!layout.ok() || layout.value().problem != PeProblem::none) return layout;
  PeLayout& pe = layout.value();
  pe.checkSumOffset = peHeader + optionalHeader + checkSumFieldOffset;
  pe.securityEntryOffset = peHeader + optionalHeader + securityEntry;
  pe.certificateTableOffset = readU32(headers, optionalHeader + securityEntry);
  pe.certificateTableSize = readU32(headers, optionalHeader + securityEntry + 4);
  // Either field set makes the image signed, or one that claims to be.
  if (pe.certificateTableOffset != 0 || pe.certificateTableSize != 0) {
    pe.problem = certificateTableProblem(pe, size);
  }
  return layout;
}

PeLayout readPeLayout(ByteView image) {
  MemoryFile file(image);
  Result<PeLayout> layout = readPeLayout(file, image.size());
  // Every read lies inside the file, and the file is memory.
  assert(layout.ok());
  return layout.value();
}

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
    case PeProblem::tableBeyondEnd: return "certificate table lies beyond the end of the file";
    case PeProblem::tableOverlapsImage: return "certificate table overlaps the image";
    case PeProblem::tableMisaligned: return "certificate table is not 8-byte aligned";
    case PeProblem::tableTooShort: return "certificate table is too short for a certificate entry";
  }
  return "executable is damaged";
}

}  // namespace drovanix
