// The case tables generated from the Unicode character database
// (scripts/generate_unicode_tables.py writes core/unicode_tables.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace drovanix {

// Every stride-th code point from first up to first + lastOffset maps to
// itself plus delta; the code points in between map to themselves. Ranges
// are sorted by first and never overlap. The members are ordered so that an
// entry takes 12 bytes rather than 16: the launcher carries both tables.
struct CaseMappingRange {
  char32_t first;
  std::uint16_t lastOffset;
  std::uint8_t stride;
  std::int32_t delta;
};
static_assert(sizeof(CaseMappingRange) == 12);

// The simple lower-case mapping (UnicodeData.txt).
std::span<const CaseMappingRange> simpleLowercaseRanges();

// Simple case folding (CaseFolding.txt, statuses C and S).
std::span<const CaseMappingRange> simpleCaseFoldingRanges();

}  // namespace drovanix
