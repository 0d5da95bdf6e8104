// The PE/COFF headers of an executable file, as far as its configuration
// needs them: where the Authenticode certificate table lies, and where the
// image's own headers and section data end. The launcher reads its own file
// this way and the configure tool the launcher it writes; for both the file
// is outside input, so every field is checked before it is used.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace drovanix {

// The headers, section table included, must lie in the file's first 64 KiB,
// so that the launcher reads them in one small window.
inline constexpr std::uint64_t peHeadersReach = 0x10000;

// What keeps a file from being an image with a usable certificate table.
enum class PeProblem : unsigned char {
  none,
  // Not a PE image that Windows would load.
  tooShortForDosHeader,
  noMzSignature,
  peHeaderBeyondEnd,
  noPeSignature,
  optionalHeaderTruncated,
  unknownOptionalHeader,
  noSecurityEntry,
  sectionTableTruncated,
  sectionDataBeyondEnd,
  // An image whose certificate table cannot be used: its headers lie too
  // far in to be read, or its security directory entry describes no table.
  headersBeyondReach,
  tableBeyondEnd,
  tableOverlapsImage,
  tableMisaligned,
  tableTooShort,
};

// File offsets of what configuring a launcher reads and touches.
struct PeLayout {
  // With a problem, the offsets below say nothing.
  PeProblem problem = PeProblem::none;
  std::uint64_t checkSumOffset = 0;
  std::uint64_t securityEntryOffset = 0;   // data directory entry 4: offset, size
  std::uint64_t certificateTableOffset = 0;
  std::uint64_t certificateTableSize = 0;  // without a problem, 0: the image is not signed
  std::uint64_t imageDataEnd = 0;          // end of the headers and section data
};

inline bool isPeImage(PeProblem problem) {
  return problem == PeProblem::none || problem >= PeProblem::headersBeyondReach;
}

// Reads the PE32 or PE32+ headers of a file of `size` bytes from `start`,
// its first min(size, peHeadersReach) bytes or more.
PeLayout readPeLayout(ByteView start, std::uint64_t size);

// The same for a whole image held in memory, as the configure tool has it,
// read as the launcher reads its own file.
inline PeLayout readPeLayout(ByteView image) {
  return readPeLayout(image.substr(0, peHeadersReach), image.size());
}

}  // namespace drovanix
