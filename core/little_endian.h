// Little-endian numbers in byte strings, as the PE headers and the
// configuration trailer store them. The caller has checked that the bytes
// are there.
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace drovanix {

inline std::uint16_t readLittleEndian16(ByteView bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t readLittleEndian32(ByteView bytes, std::uint64_t at) {
  return static_cast<std::uint32_t>(readLittleEndian16(bytes, at)) |
         static_cast<std::uint32_t>(readLittleEndian16(bytes, at + 2)) << 16;
}

inline void writeLittleEndian32(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void appendLittleEndian32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace drovanix
