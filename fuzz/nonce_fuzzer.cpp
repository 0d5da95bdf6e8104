// The claim nonce as it is read back from disk: URL-safe base64 decoding on
// arbitrary text, and the saved-nonce reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base64url.h"
#include "core/claim_nonce.h"
#include "core/white_space.h"
#include "fuzz/property.h"
#include "tests/unit/fake_platform.h"

namespace drovanix::fuzzing {
namespace {

void checkBase64(ByteView input) {
  // Any bytes survive the round trip, in the alphabet only.
  const std::string encoded = encodeBase64Url(input);
  require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789-_") == std::string::npos,
          "the encoding uses the URL-safe alphabet without padding");
  const std::optional<Bytes> roundTrip = decodeBase64Url(encoded);
  require(roundTrip && *roundTrip == input, "encoded bytes decode to themselves");

  // Text that decodes carries exactly the bytes its re-encoding carries.
  const std::optional<Bytes> decoded = decodeBase64Url(input);
  if (!decoded) return;
  const std::optional<Bytes> again = decodeBase64Url(encodeBase64Url(*decoded));
  require(again && *again == *decoded, "decoded bytes encode and decode to themselves");
}

void checkSavedNonce(ByteView content) {
  testing::FakePlatform fake;
  const std::string path = "C:\\ProgramData\\DrovanixDesk\\managed-install-0.nonce";
  fake.files.addDirectory("C:\\ProgramData\\DrovanixDesk");
  fake.files.addFile(path, Bytes(content));
  const Result<std::string> nonce = readClaimNonce(fake.platform(), path);
  if (!nonce.ok()) {
    require(nonce.error().text() == "saved installation nonce is invalid",
            "a readable file is refused only as invalid");
    return;
  }
  // The nonce goes into a JSON document and an HTTP request as it is.
  require(nonce.value() == trimWhiteSpace(content), "the nonce is the trimmed file");
  const std::optional<Bytes> bytes = decodeBase64Url(nonce.value());
  require(bytes && bytes->size() >= 16 && bytes->size() <= 64, "the nonce holds 16 to 64 bytes");
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const drovanix::ByteView input(reinterpret_cast<const char*>(data), size);
  drovanix::fuzzing::checkBase64(input);
  drovanix::fuzzing::checkSavedNonce(input);
  return 0;
}
