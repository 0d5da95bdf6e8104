#include "core/claim_nonce.h"

#include <optional>

#include "core/base64url.h"
#include "core/paths.h"
#include "core/state_protection.h"
#include "core/white_space.h"

namespace drovanix {

namespace {

constexpr std::size_t createdNonceBytes = 24;
constexpr std::size_t smallestSavedNonce = 16;
constexpr std::size_t largestSavedNonce = 64;

const char* const programDataUnavailable = "Windows ProgramData directory is unavailable";
const char* const invalidNonce = "saved installation nonce is invalid";

std::string lowerHex(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

// The file is named by the token's digest so that the token itself never
// lands on disk outside the protected enrollment state.
Result<std::string> nonceFileName(Platform& platform, const std::string& token) {
  Result<Sha256Digest> digest = platform.crypto.sha256(token);
  if (!digest.ok()) return digest.error();
  return "managed-install-" + lowerHex(digest.value()) + ".nonce";
}

// The nonce directory, made trustworthy and locked down before any nonce in
// it is trusted or written. Only the directory itself: the enrollment
// directory inside it is judged by its own owner, which a pass over the
// whole tree here would already have replaced, and what an earlier run moved
// aside there is never walked again.
Result<std::string> secureNonceDirectory(Platform& platform) {
  Result<std::string> programData = platform.files.programDataDirectory();
  if (!programData.ok() || programData.value().empty()) return Error(programDataUnavailable);
  std::string directory = joinPath(programData.value(), "DrovanixDesk");
  if (Error e = secureStateDirectory(platform, directory, StateDirectoryScope::directoryAlone)) {
    return e;
  }
  return directory;
}

// A saved nonce is locked down, and refused when it is a link or has a
// second name, before it is read.
Result<std::string> readSavedNonce(Platform& platform, const std::string& path) {
  if (Error e = secureStateObject(platform, path, false)) return e;
  return readClaimNonce(platform, path);
}

// Exclusive creation is the only guard against a second launcher with the
// same token: whoever creates the file first owns the nonce.
Result<std::string> createNonceFile(Platform& platform, const std::string& path) {
  Result<std::string> nonce = randomToken(platform, createdNonceBytes);
  if (!nonce.ok()) return nonce;

  auto file = platform.files.createExclusive(path, documentFileMode);
  if (!file.ok()) {
    if (file.error().is(ErrorKind::alreadyExists)) return readClaimNonce(platform, path);
    return file.error();
  }
  // A half-written file would make every later run with this token fail, so
  // it goes; the next run starts from scratch.
  if (Error e = file.value()->write(nonce.value() + "\n")) {
    (void)file.value()->close();
    (void)platform.files.removeFile(path);
    return e;
  }
  if (Error e = file.value()->close()) {
    (void)platform.files.removeFile(path);
    return e;
  }
  return nonce;
}

}  // namespace

Result<std::string> randomToken(Platform& platform, std::size_t count) {
  Result<Bytes> bytes = platform.crypto.randomBytes(count);
  if (!bytes.ok()) return bytes.error();
  return encodeBase64Url(bytes.value());
}

Result<std::string> readClaimNonce(Platform& platform, const std::string& path) {
  Result<Bytes> content = platform.files.readFile(path);
  if (!content.ok()) return content.error();
  const std::string_view text = trimWhiteSpace(content.value());
  const std::optional<Bytes> decoded = decodeBase64Url(text);
  if (!decoded || decoded->size() < smallestSavedNonce || decoded->size() > largestSavedNonce) {
    return Error(invalidNonce);
  }
  return std::string(text);
}

Result<ClaimNonce> loadOrCreateClaimNonce(Platform& platform, const std::string& token) {
  Result<std::string> directory = secureNonceDirectory(platform);
  if (!directory.ok()) return directory.error();
  Result<std::string> name = nonceFileName(platform, token);
  if (!name.ok()) return name.error();
  std::string path = joinPath(directory.value(), name.value());

  // A nonce file that exists but is unreadable or invalid is left for an
  // administrator to remove: replacing it would give the same installation
  // a second claim nonce.
  Result<FileStatus> status = platform.files.statNoFollow(path);
  if (status.ok()) {
    Result<std::string> saved = readSavedNonce(platform, path);
    if (!saved.ok()) return saved.error();
    return ClaimNonce{saved.value(), path};
  }
  if (!status.error().is(ErrorKind::notFound)) return status.error();

  Result<std::string> created = createNonceFile(platform, path);
  if (!created.ok()) return created.error();
  return ClaimNonce{created.value(), path};
}

}  // namespace drovanix
