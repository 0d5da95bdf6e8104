#include "core/hex_digits.h"

#include <charconv>

namespace drovanix {

std::string hexDigits(std::uint32_t value, std::size_t minimumDigits) {
  char digits[8];
  char* const end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  std::string text(minimumDigits > count ? minimumDigits - count : 0, '0');
  return text.append(digits, count);
}

}  // namespace drovanix
