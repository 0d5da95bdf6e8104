// Lower-case hexadecimal text of a number, as error texts show status codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovanix {

// `value` in lower-case hexadecimal digits without a prefix, padded with
// leading zeros to at least `minimumDigits` digits ("%x" / "%08lx" in
// printf terms, without printf's weight in the launcher).
std::string hexDigits(std::uint32_t value, std::size_t minimumDigits = 1);

}  // namespace drovanix
