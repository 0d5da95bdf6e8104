// The procedures of bcrypt.dll (CNG). bcrypt is no KnownDLL: imported
// statically, the copy in the launcher's own directory (a downloads folder)
// would be loaded before the launcher's first instruction. It is loaded on
// first use and only from the system directory (system_library.h), all its
// procedures at once, and kept for the life of the process.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include "core/error.h"

namespace drovanix::windows::bcrypt {

struct Procedures {
  decltype(&BCryptGenRandom) genRandom;
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
  decltype(&BCryptGetProperty) getProperty;
  decltype(&BCryptCreateHash) createHash;
  decltype(&BCryptHashData) hashData;
  decltype(&BCryptFinishHash) finishHash;
  decltype(&BCryptDestroyHash) destroyHash;
  decltype(&BCryptImportKeyPair) importKeyPair;
  decltype(&BCryptVerifySignature) verifySignature;
  decltype(&BCryptDestroyKey) destroyKey;
};

// Every procedure, or null when the library or one of them cannot be had,
// with the reason in GetLastError().
const Procedures* procedures();

// Why procedures() gave null: "load bcrypt.dll: <system message>".
Error unavailable();

}  // namespace drovanix::windows::bcrypt
