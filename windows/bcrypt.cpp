#include "windows/bcrypt.h"

#include "windows/procedure.h"
#include "windows/system_error.h"
#include "windows/system_library.h"

namespace drovanix::windows::bcrypt {
namespace {

template <class Function>
bool find(HMODULE module, Function& slot, const char* name) {
  slot = findProcedure<Function>(module, name);
  return slot != nullptr;
}

bool findAll(Procedures& all) {
  const HMODULE module = loadSystemLibrary(L"bcrypt.dll");
  return module != nullptr && find(module, all.genRandom, "BCryptGenRandom") &&
         find(module, all.openAlgorithmProvider, "BCryptOpenAlgorithmProvider") &&
         find(module, all.closeAlgorithmProvider, "BCryptCloseAlgorithmProvider") &&
         find(module, all.getProperty, "BCryptGetProperty") &&
         find(module, all.createHash, "BCryptCreateHash") &&
         find(module, all.hashData, "BCryptHashData") &&
         find(module, all.finishHash, "BCryptFinishHash") &&
         find(module, all.destroyHash, "BCryptDestroyHash") &&
         find(module, all.importKeyPair, "BCryptImportKeyPair") &&
         find(module, all.verifySignature, "BCryptVerifySignature") &&
         find(module, all.destroyKey, "BCryptDestroyKey");
}

}  // namespace

const Procedures* procedures() {
  static Procedures all{};
  static bool found = false;
  if (!found) found = findAll(all);
  return found ? &all : nullptr;
}

Error unavailable() { return fileError("load", "bcrypt.dll", GetLastError()); }

}  // namespace drovanix::windows::bcrypt
