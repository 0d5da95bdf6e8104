// The configuration trailer reader on arbitrary file tails: the input is the
// whole executable file, held in memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher_config.h"
#include "core/pe_image.h"
#include "core/trailer.h"
#include "fuzz/property.h"

namespace drovanix::fuzzing {
namespace {

// A read-only file over the input that remembers the size of every read.
class MemoryFile final : public InputFile {
 public:
  MemoryFile(ByteView content, std::vector<std::size_t>& reads)
      : content_(content), reads_(reads) {}

  Result<std::int64_t> size() override { return static_cast<std::int64_t>(content_.size()); }

  Error seek(std::int64_t offset) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > content_.size()) {
      return Error("seek beyond the end of the file");
    }
    position_ = static_cast<std::size_t>(offset);
    return {};
  }

  Result<Bytes> read(std::size_t count) override {
    reads_.push_back(count);
    if (count > content_.size() - position_) return Error("short read");
    Bytes bytes(content_.substr(position_, count));
    position_ += count;
    return bytes;
  }

 private:
  ByteView content_;
  std::vector<std::size_t>& reads_;
  std::size_t position_ = 0;
};

// Without a configuration key the reader checks no signature.
class NoCrypto final : public Crypto {
 public:
  Result<Bytes> randomBytes(std::size_t) override { return unused(); }
  Result<Sha256Digest> sha256(ByteView) override { return unused(); }
  Result<bool> verifyP256(ByteView, ByteView, ByteView) override { return unused(); }

 private:
  static Error unused() {
    require(false, "no cryptography without a configuration key");
    return Error("not reached");
  }
};

// An accepted payload is exactly what the writer would have appended; a
// refusal only ever concerns a file that ends in the magic.
void checkOneForm(ByteView content, std::string_view magic) {
  ByteView trailer;
  const Error error = trailerAtEnd(content, magic, trailer);
  if (error) {
    require(content.ends_with(magic), "a file without the magic is not refused");
    require(error.text() == "launcher configuration length is invalid",
            "only the length field is refused");
    return;
  }
  if (trailer.empty()) {
    require(!content.ends_with(magic) || content.size() < trailerFixedSize,
            "a trailer is not overlooked");
    return;
  }
  const ByteView payload = trailer.substr(0, trailer.size() - trailerFixedSize);
  require(!payload.empty() && payload.size() <= maxTrailerPayload, "payload size in range");
  require(trailer == encodeTrailer(payload, magic) && content.ends_with(trailer),
          "the trailer is what was appended");
}

// The whole reader of a launcher built without a key, on a file that is not
// a signed image (launcher_image_fuzzer covers those): V2 wins over V1, each
// accepted record comes from the trailer at the very end, and the file is
// read in a few windows no larger than a configuration or the headers.
void checkLauncherConfig(ByteView content) {
  std::vector<std::size_t> reads;
  MemoryFile file(content, reads);
  NoCrypto crypto;
  const Result<ActedOnConfig> read = readLauncherConfig(file, crypto, ByteView());

  require(reads.size() <= 3, "the headers and two configurations, one read each");
  for (std::size_t size : reads) {
    require(size <= peHeadersReach, "no read larger than the headers' window");
  }
  const PeLayout layout = readPeLayout(content);
  if (!read.ok() || (layout.problem == PeProblem::none && layout.certificateTableSize != 0)) {
    return;
  }
  require(!read.value().imageSigned, "an image without a certificate table is unsigned");

  const LauncherConfig& record = read.value().config;
  if (record.mode == modeQuickSupport) {
    require(!content.ends_with(trailerMagicV2), "V2 is read before V1");
    require(content.ends_with(encodeTrailer(record.filename, trailerMagicV1)),
            "quick support names the V1 payload");
    return;
  }
  require(record.mode == modeManaged || record.mode == modeCredentials,
          "a V2 record is one of the installing modes");
  ByteView trailer;
  require(!trailerAtEnd(content, trailerMagicV2, trailer) && !trailer.empty(),
          "an installing mode comes from an accepted V2 trailer");
  const Result<LauncherConfig> decoded =
      decodeLauncherConfig(trailer.substr(0, trailer.size() - trailerFixedSize));
  require(decoded.ok() && decoded.value() == record, "the record is the V2 payload decoded");
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const drovanix::ByteView content(reinterpret_cast<const char*>(data), size);
  drovanix::fuzzing::checkOneForm(content, drovanix::trailerMagicV1);
  drovanix::fuzzing::checkOneForm(content, drovanix::trailerMagicV2);
  drovanix::fuzzing::checkLauncherConfig(content);
  return 0;
}
