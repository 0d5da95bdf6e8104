#include "windows/authenticode.h"

#include <softpub.h>
#include <wintrust.h>

#include <optional>

#include "windows/procedure.h"
#include "windows/system_error.h"
#include "windows/system_library.h"
#include "windows/text.h"

namespace drovanix::windows {
namespace {

using WinVerifyTrustFunction = LONG(WINAPI*)(HWND, GUID*, LPVOID);

WinVerifyTrustFunction winVerifyTrust() {
  static WinVerifyTrustFunction procedure = nullptr;
  if (procedure == nullptr) {
    procedure = findProcedure<WinVerifyTrustFunction>(loadSystemLibrary(L"wintrust.dll"),
                                                      "WinVerifyTrust");
  }
  return procedure;
}

}  // namespace

Result<std::uint32_t> verifyAuthenticode(HANDLE file, const std::string& path) {
  WinVerifyTrustFunction verify = winVerifyTrust();
  if (verify == nullptr) return Error("load WinVerifyTrust", systemError(GetLastError()));
  // The path is only what the providers show; the handle is what they read.
  std::optional<std::wstring> widePath = toWide(path);
  if (!widePath) return Error("verify " + path + ": the path holds a NUL");

  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = widePath->c_str();
  fileInfo.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const HWND noInteractiveUser = static_cast<HWND>(INVALID_HANDLE_VALUE);

  const LONG status = verify(noInteractiveUser, &action, &data);
  // The state the check kept is released whatever it found.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(noInteractiveUser, &action, &data);
  return static_cast<std::uint32_t>(status);
}

}  // namespace drovanix::windows
