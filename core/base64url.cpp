#include "core/base64url.h"

#include <cstdint>

namespace drovanix {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextetOf(char c) {
  const std::size_t at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string encodeBase64Url(ByteView data) {
  std::string text;
  text.reserve((data.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (char c : data) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    bitCount += 8;
    while (bitCount >= 6) {
      bitCount -= 6;
      text += alphabet[(bits >> bitCount) & 0x3F];
    }
  }
  if (bitCount > 0) text += alphabet[(bits << (6 - bitCount)) & 0x3F];
  return text;
}

std::optional<Bytes> decodeBase64Url(std::string_view text) {
  Bytes data;
  data.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t characters = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    const int sextet = sextetOf(c);
    if (sextet < 0) return std::nullopt;
    ++characters;
    bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      data += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  // A lone character in the last group cannot carry a whole byte.
  if (characters % 4 == 1) return std::nullopt;
  return data;
}

}  // namespace drovanix
