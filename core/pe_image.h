// The PE/COFF headers of an executable file, as far as its configuration
// needs them: where the Authenticode certificate table lies, and where the
// image's own headers and section data end. The launcher reads its own file
// this way and the configure tool the launcher it writes; for both the file
// is outside input, so every field is checked against the file's size before
// it is used, and only the headers are read.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/platform/file_system.h"
#include "core/result.h"

namespace drovanix {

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
  // An image whose security directory entry describes no usable table.
  tableBeyondEnd,
  tableOverlapsImage,
  tableMisaligned,
  tableTooShort,
};

// File offsets of what configuring a launcher reads and touches.
struct PeLayout {
  // Fields that the problem's header comes before are set; the others stay 0.
  PeProblem problem = PeProblem::none;
  std::uint64_t checkSumOffset = 0;
  std::uint64_t securityEntryOffset = 0;   // data directory entry 4: offset, size
  std::uint64_t certificateTableOffset = 0;
  std::uint64_t certificateTableSize = 0;  // without a problem, 0: the image is not signed
  std::uint64_t imageDataEnd = 0;          // end of the headers and section data
};

inline bool isPeImage(PeProblem problem) {
  return problem == PeProblem::none || problem >= PeProblem::tableBeyondEnd;
}

// Reads the PE32 or PE32+ headers of `file`, `size` bytes long. Fails only
// when the file cannot be read; what is wrong with its content is the
// layout's problem.
Result<PeLayout> readPeLayout(InputFile& file, std::uint64_t size);
PeLayout readPeLayout(ByteView image);

// One line of English for people who configure launchers.
const char* peProblemText(PeProblem problem);

}  // namespace drovanix
