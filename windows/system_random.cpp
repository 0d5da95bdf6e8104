#include "windows/system_random.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "core/hex_digits.h"
#include "windows/bcrypt.h"

namespace drovanix::windows {

Error fillRandom(void* buffer, std::size_t size) {
  const bcrypt::Procedures* cng = bcrypt::procedures();
  if (cng == nullptr) return bcrypt::unavailable();
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    const NTSTATUS status =
        cng->genRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      return Error("BCryptGenRandom failed with status 0x" +
                   hexDigits(static_cast<std::uint32_t>(status), 8));
    }
    bytes += piece;
    size -= piece;
  }
  return Error();
}

}  // namespace drovanix::windows
