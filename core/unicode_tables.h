// The case tables generated from the Unicode character database
// (scripts/generate_unicode_tables.py writes core/unicode_tables.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace drovanix {

// Every stride-th code point from first up to last maps to itself plus
// delta; the code points in between map to themselves. Ranges are sorted by
// first and never overlap.
struct CaseMappingRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

// The simple lower-case mapping (UnicodeData.txt).
std::span<const CaseMappingRange> simpleLowercaseRanges();

// Simple case folding (CaseFolding.txt, statuses C and S).
std::span<const CaseMappingRange> simpleCaseFoldingRanges();

}  // namespace drovanix
