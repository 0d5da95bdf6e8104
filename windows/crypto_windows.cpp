#include "windows/crypto_windows.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "core/hex_digits.h"
#include "windows/bcrypt.h"
#include "windows/system_random.h"

namespace drovanix::windows {
namespace {

Error cngError(const char* function, NTSTATUS status) {
  return Error(std::string(function) + " failed with status 0x" +
               hexDigits(static_cast<std::uint32_t>(status), 8));
}

// Each closer is made only once the procedures were found.
struct AlgorithmCloser {
  const bcrypt::Procedures& cng;
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~AlgorithmCloser() {
    if (handle != nullptr) cng.closeAlgorithmProvider(handle, 0);
  }
};

struct HashCloser {
  const bcrypt::Procedures& cng;
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~HashCloser() {
    if (handle != nullptr) cng.destroyHash(handle);
  }
};

struct KeyCloser {
  const bcrypt::Procedures& cng;
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~KeyCloser() {
    if (handle != nullptr) cng.destroyKey(handle);
  }
};

// What BCryptVerifySignature answers for a signature that does not verify
// (ntstatus.h, which does not mix with windows.h).
constexpr NTSTATUS statusInvalidSignature = static_cast<NTSTATUS>(0xC000A000);

}  // namespace

Result<Bytes> WindowsCrypto::randomBytes(std::size_t count) {
  Bytes bytes(count, '\0');
  if (Error error = fillRandom(bytes.data(), bytes.size())) return error;
  return bytes;
}

Result<Sha256Digest> WindowsCrypto::sha256(ByteView data) {
  const bcrypt::Procedures* cng = bcrypt::procedures();
  if (cng == nullptr) return bcrypt::unavailable();
  AlgorithmCloser algorithm{*cng};
  NTSTATUS status =
      cng->openAlgorithmProvider(&algorithm.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (status < 0) return cngError("BCryptOpenAlgorithmProvider", status);

  // Windows 7 wants the caller to hold the hash object's memory.
  DWORD objectLength = 0;
  ULONG got = 0;
  status = cng->getProperty(algorithm.handle, BCRYPT_OBJECT_LENGTH,
                            reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &got, 0);
  if (status < 0) return cngError("BCryptGetProperty", status);
  std::string object(objectLength, '\0');

  HashCloser hash{*cng};
  status = cng->createHash(algorithm.handle, &hash.handle, reinterpret_cast<PUCHAR>(object.data()),
                           objectLength, nullptr, 0, 0);
  if (status < 0) return cngError("BCryptCreateHash", status);
  while (!data.empty()) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
    status = cng->hashData(hash.handle,
                           reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), piece, 0);
    if (status < 0) return cngError("BCryptHashData", status);
    data.remove_prefix(piece);
  }
  Sha256Digest digest{};
  status = cng->finishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (status < 0) return cngError("BCryptFinishHash", status);
  return digest;
}

// A key or signature of the wrong length fails in CNG like any other bad
// key or signature.
Result<bool> WindowsCrypto::verifyP256(ByteView publicKey, ByteView message, ByteView signature) {
  Result<Sha256Digest> digest = sha256(message);
  if (!digest.ok()) return digest.error();

  // A BCRYPT_ECCPUBLIC_BLOB: its header, then X || Y.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, p256PublicKeySize / 2};
  std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
  blob += publicKey;

  // Each step runs only if the one before succeeded; the first failure is
  // reported.
  const bcrypt::Procedures* cng = bcrypt::procedures();
  if (cng == nullptr) return bcrypt::unavailable();
  AlgorithmCloser algorithm{*cng};
  KeyCloser key{*cng};
  const char* step = "BCryptOpenAlgorithmProvider";
  NTSTATUS status =
      cng->openAlgorithmProvider(&algorithm.handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  if (status >= 0) {
    step = "BCryptImportKeyPair";
    status = cng->importKeyPair(algorithm.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.handle,
                                reinterpret_cast<PUCHAR>(blob.data()),
                                static_cast<ULONG>(blob.size()), 0);
  }
  if (status >= 0) {
    step = "BCryptVerifySignature";
    status = cng->verifySignature(key.handle, nullptr, digest.value().data(),
                                  static_cast<ULONG>(digest.value().size()),
                                  reinterpret_cast<PUCHAR>(const_cast<char*>(signature.data())),
                                  static_cast<ULONG>(signature.size()), 0);
    if (status == statusInvalidSignature) return false;
  }
  if (status < 0) return cngError(step, status);
  return true;
}

}  // namespace drovanix::windows
