// The launcher's reader of its own file on arbitrary files: its PE headers,
// then the rule that picks the configuration it acts on, with and without a
// configuration key built in. The input is the whole
// file. Signatures cannot be made here, so a stand-in check accepts a
// signature whose first byte is odd, which lets every branch be reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/memory_file.h"
#include "core/little_endian.h"
#include "core/pe_image.h"
#include "core/trailer.h"
#include "fuzz/property.h"

namespace drovanix::fuzzing {
namespace {

constexpr std::uint64_t configurationReach =
    maxTrailerPayload + trailerFixedSize + signatureBlockSize;

// A file in memory that remembers every read.
class RecordingFile final : public InputFile {
 public:
  explicit RecordingFile(ByteView content) : file_(content) {}

  std::vector<std::size_t> reads;

  Result<std::int64_t> size() override { return file_.size(); }
  Error seek(std::int64_t offset) override { return file_.seek(offset); }
  Result<Bytes> read(std::size_t count) override {
    reads.push_back(count);
    return file_.read(count);
  }

 private:
  MemoryFile file_;
};

class StandInCrypto final : public Crypto {
 public:
  Result<Bytes> randomBytes(std::size_t) override { return Error("not used"); }
  Result<Sha256Digest> sha256(ByteView) override { return Error("not used"); }
  Result<bool> verifyP256(ByteView key, ByteView, ByteView signature) override {
    require(key.size() == p256PublicKeySize && signature.size() == p256SignatureSize,
            "only whole keys and signatures are checked");
    return (signature[0] & 1) != 0;
  }
};

// Every field points into the file; a signed image's table lies behind the
// image's own data, aligned, large enough for an entry header.
PeLayout checkLayout(ByteView content) {
  const PeLayout layout = readPeLayout(content);
  if (layout.problem == PeProblem::headersBeyondReach) {
    require(content.size() > peHeadersReach, "only a longer file has headers out of reach");
    return layout;
  }
  if (layout.problem != PeProblem::none) return layout;

  require(layout.checkSumOffset + 4 <= content.size(), "checksum field inside the file");
  require(layout.securityEntryOffset + 8 <= content.size(), "security entry inside the file");
  require(layout.imageDataEnd <= content.size(), "image data inside the file");
  require(readLittleEndian32(content, layout.securityEntryOffset) == layout.certificateTableOffset &&
              readLittleEndian32(content, layout.securityEntryOffset + 4) == layout.certificateTableSize,
          "the table is what the security entry says");
  if (layout.certificateTableSize == 0) {
    require(layout.certificateTableOffset == 0, "an unsigned image has an empty entry");
    return layout;
  }
  require(layout.certificateTableOffset + layout.certificateTableSize <= content.size(),
          "the table lies inside the file");
  require(layout.certificateTableOffset >= layout.imageDataEnd, "the table follows the image");
  require(layout.certificateTableOffset % 8 == 0, "the table is aligned");
  require(layout.certificateTableSize >= 8, "the table holds an entry header");
  return layout;
}

// The bytes a found configuration stands for at the end of its place.
Bytes configurationBytes(const FoundConfig& found) {
  Bytes bytes = encodeTrailer(found.payload, found.magic);
  if (!found.signature.empty()) bytes += found.signature + Bytes(signatureMagic);
  return bytes;
}

void checkLocation(ByteView content, const PeLayout& layout, ByteView key) {
  RecordingFile file(content);
  StandInCrypto crypto;
  ConfigLocation where;
  const Error located =
      locateLauncherConfig(file, static_cast<std::int64_t>(content.size()), key, crypto, where);
  require(file.reads.size() <= 3, "the headers and two configurations, one read each");
  for (std::size_t size : file.reads) {
    require(size <= std::max(configurationReach + 7, peHeadersReach), "reads are bounded");
  }
  const bool tableInvalid = isPeImage(layout.problem) && layout.problem != PeProblem::none;
  if (located.text() == "launcher signature table is invalid") {
    require(tableInvalid, "a usable table is not called invalid");
    return;
  }
  require(!tableInvalid, "an invalid table is never read past");
  require(where.imageSigned ==
              (layout.problem == PeProblem::none && layout.certificateTableSize != 0),
          "signed means a usable certificate table");
  if (where.atEnd) {
    require(content.ends_with(configurationBytes(*where.atEnd)),
            "the end configuration ends the file");
  }
  if (where.signedIn) {
    require(where.imageSigned, "only a signed image has a signed-in configuration");
    ByteView before = content.substr(0, layout.certificateTableOffset);
    for (int i = 0; i < 7 && before.ends_with('\0'); ++i) before.remove_suffix(1);
    require(before.ends_with(configurationBytes(*where.signedIn)),
            "the signed-in configuration ends where the table starts, but for padding");
  }
  if (located) {
    static const std::set<std::string> errors = {
        "launcher configuration length is invalid",
        "launcher configuration is missing",
        "launcher configuration is not covered by the launcher's signature",
        "launcher configuration is not signed with the configuration key",
        "launcher configuration signature is invalid"};
    require(errors.count(located.text()) == 1, "an error is one of the launcher's texts");
    require(where.actedOn() == nullptr, "nothing is acted on after an error");
    return;
  }

  const FoundConfig* acted = where.actedOn();
  require(acted != nullptr, "without an error one configuration is acted on");
  if (where.actsOn == ConfigChoice::signedIn) {
    require(acted->voucher == ConfigVoucher::launcherSignature, "the signature covers it");
    return;
  }
  if (where.imageSigned || !key.empty()) {
    require(acted->voucher == ConfigVoucher::configurationKey,
            "outside a signature only the key vouches");
  } else {
    require(acted->signature.empty(), "a launcher without a key reads only a plain trailer");
  }
}

}  // namespace
}  // namespace drovanix::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const drovanix::ByteView content(reinterpret_cast<const char*>(data), size);
  const drovanix::PeLayout layout = drovanix::fuzzing::checkLayout(content);
  const drovanix::Bytes key(drovanix::p256PublicKeySize, 'K');
  drovanix::fuzzing::checkLocation(content, layout, drovanix::ByteView());
  drovanix::fuzzing::checkLocation(content, layout, key);
  return 0;
}
