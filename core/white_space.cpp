#include "core/white_space.h"

#include "core/utf8.h"

namespace drovanix {

bool isUnicodeWhiteSpace(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimWhiteSpace(std::string_view text) {
  // One forward pass: UTF-8 cannot be decoded reliably from its end.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t position = 0; position < text.size();) {
    const Utf8Char c = decodeUtf8At(text, position);
    const bool space = c.valid && isUnicodeWhiteSpace(c.codePoint);
    if (!space) {
      if (begin == text.size()) begin = position;
      end = position + c.length;
    }
    position += c.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace drovanix
