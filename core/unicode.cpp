#include "core/unicode.h"

#include <algorithm>
#include <span>

#include "core/unicode_tables.h"
#include "core/utf8.h"

namespace drovanix {

namespace {

char32_t mapCodePoint(std::span<const CaseMappingRange> ranges, char32_t codePoint) {
  // The last range that starts at or before the code point is the only one
  // that can hold it.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), codePoint,
                                [](char32_t c, const CaseMappingRange& range) { return c < range.first; });
  if (after == ranges.begin()) return codePoint;
  const CaseMappingRange& range = *(after - 1);
  const char32_t offset = codePoint - range.first;
  if (offset > range.lastOffset || offset % range.stride != 0) return codePoint;
  return static_cast<char32_t>(static_cast<std::int32_t>(codePoint) + range.delta);
}

}  // namespace

std::string toLowerSimple(std::string_view utf8) {
  const auto ranges = simpleLowercaseRanges();
  std::string lowered;
  lowered.reserve(utf8.size());
  for (std::size_t position = 0; position < utf8.size();) {
    const Utf8Char c = decodeUtf8At(utf8, position);
    appendUtf8(lowered, mapCodePoint(ranges, c.codePoint));
    position += c.length;
  }
  return lowered;
}

bool equalFoldSimple(std::string_view a, std::string_view b) {
  const auto ranges = simpleCaseFoldingRanges();
  std::size_t positionA = 0;
  std::size_t positionB = 0;
  while (positionA < a.size() && positionB < b.size()) {
    const Utf8Char charA = decodeUtf8At(a, positionA);
    const Utf8Char charB = decodeUtf8At(b, positionB);
    if (charA.codePoint != charB.codePoint &&
        mapCodePoint(ranges, charA.codePoint) != mapCodePoint(ranges, charB.codePoint)) {
      return false;
    }
    positionA += charA.length;
    positionB += charB.length;
  }
  return positionA == a.size() && positionB == b.size();
}

}  // namespace drovanix
