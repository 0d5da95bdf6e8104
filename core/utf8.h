// Decoding and encoding of single UTF-8 characters, shared by the Unicode
// helpers and the JSON reader and writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drovanix {

inline constexpr char32_t replacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t codePoint;
  std::size_t length;  // bytes taken from the text, at least 1
  bool valid;
};

// The character that starts at text[position] (position < text.size()).
// Overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences are invalid: only their first byte is consumed and it reads as
// U+FFFD, so that each bad byte becomes one replacement character.
Utf8Char decodeUtf8At(std::string_view text, std::size_t position);

// Appends the UTF-8 form of a Unicode scalar value.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace drovanix
