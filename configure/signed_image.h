// Placing a configuration at the end of a launcher that may carry an
// Authenticode signature.
//
// A configuration appended after a signed image lies outside the
// certificate table, so it is hashed as extra data and the signature no
// longer verifies. Windows leaves the certificate table itself (and the
// CheckSum field and the security directory entry) out of the signed hash,
// so in a signed image the configuration goes at the end of the certificate
// table instead: the file still ends with it, and the signature stays
// intact. The launcher acts on a configuration there only when its
// configuration key signed it.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/pe_image.h"
#include "core/result.h"

namespace drovanix::configure {

// What is wrong with an image, in one line for people who configure
// launchers.
const char* peProblemText(PeProblem problem);

// The PE checksum of `image`: the 16-bit little-endian word sum with carries
// folded back in, the CheckSum field counted as zero, plus the file length.
std::uint32_t peChecksum(ByteView image, std::uint64_t checkSumOffset);

// The configured copy of `image` that ends with `configuration`: a complete
// configuration trailer, or one followed by the signature block of a
// configuration key. A configuration that an earlier run left in place,
// signed or not, is removed first, so the new one supersedes it without
// growth. Unsigned image: the configuration is appended. Signed image
// (certificate table at the end of the file): it becomes the end of the
// last certificate entry, whose length, the security directory size and,
// when set, the checksum are updated. Anything else is refused.
Result<Bytes> placeTrailer(ByteView image, ByteView configuration);

}  // namespace drovanix::configure
