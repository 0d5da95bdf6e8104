// The configure tool's trailer placement on arbitrary images. The input is
// the trailer's payload (up to a field separator of the provider), then the
// image; the last byte picks the trailer's form (bit 0) and whether a
// signature block of a configuration key follows it (bit 1).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "configure/signed_image.h"
#include "core/little_endian.h"
#include "core/pe_image.h"
#include "core/trailer.h"
#include "fuzz/property.h"

namespace drovanix::fuzzing {
namespace {

void checkPlaced(ByteView image, ByteView trailer, const Bytes& out) {
  require(out.ends_with(trailer), "the configured copy ends with the trailer");
  const PeLayout placed = readPeLayout(out);
  require(placed.problem == PeProblem::none, "the configured copy is still an executable");

  if (placed.certificateTableSize != 0) {
    require(placed.certificateTableOffset + placed.certificateTableSize == out.size(),
            "a signed copy ends with its certificate table");
    const std::uint32_t checkSum = readLittleEndian32(out, placed.checkSumOffset);
    require(checkSum == 0 || checkSum == configure::peChecksum(out, placed.checkSumOffset),
            "a set checksum is brought up to date");
  } else {
    require(out.size() <= image.size() + trailer.size(), "an unsigned copy only grows by the trailer");
  }
  // Configuring a configured copy again replaces the trailer instead of
  // stacking a second one.
  const Result<Bytes> again = configure::placeTrailer(out, trailer);
  require(again.ok() && again.value() == out, "placing the same trailer again changes nothing");
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string payload = input.ConsumeRandomLengthString(drovanix::maxTrailerPayload);
  if (payload.empty()) payload = "x";
  const auto form = input.ConsumeIntegral<std::uint8_t>();
  const std::string image = input.ConsumeRemainingBytesAsString();

  drovanix::Bytes trailer = drovanix::encodeTrailer(
      payload, (form & 1) != 0 ? drovanix::trailerMagicV2 : drovanix::trailerMagicV1);
  // Placing never checks the signature itself.
  if ((form & 2) != 0) {
    trailer += drovanix::Bytes(64, '\x5a');
    trailer += drovanix::signatureMagic;
  }
  const drovanix::Result<drovanix::Bytes> out = drovanix::configure::placeTrailer(image, trailer);
  if (out.ok()) drovanix::fuzzing::checkPlaced(image, trailer, out.value());
  return 0;
}
