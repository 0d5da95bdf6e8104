// Placing a configuration trailer into a launcher that may carry an
// Authenticode signature.
//
// The launcher finds its trailer in the last bytes of its file. A trailer
// appended after a signed image lies outside the certificate table, so it is
// hashed as extra data and the signature no longer verifies. Windows leaves
// the certificate table itself (and the CheckSum field and the security
// directory entry) out of the signed hash, so in a signed image the trailer
// goes at the end of the certificate table instead: the file still ends with
// it, and the signature stays intact.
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

// The configured copy of `image` that ends with `trailer` (a complete
// configuration trailer). A trailer that an earlier configuration left in
// place is removed first, so the new one supersedes it without growth.
// Unsigned image: the trailer is appended. Signed image (certificate table
// at the end of the file): the trailer becomes the end of the last
// certificate entry, whose length, the security directory size and, when set,
// the checksum are updated. Anything else is refused.
Result<Bytes> placeTrailer(ByteView image, ByteView trailer);

// The trailer of a launcher that was configured before it was signed.
// Signing appends the certificate table to the whole file, after zero
// padding to an 8-byte boundary, so that trailer now lies inside the signed
// bytes just in front of the table, where the launcher, which reads only the
// last bytes of its file, no longer finds it. Placing it with placeTrailer
// makes it the end of the file again without touching the signed bytes.
// Refuses an image that is not signed, one that carries no trailer in front
// of its certificate table, and one whose table already ends with a trailer.
Result<Bytes> signedInTrailer(ByteView image);

}  // namespace drovanix::configure
