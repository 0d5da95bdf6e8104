// Stands in for Windows' icacls.exe in the one form the launcher uses:
// "<path> /reset /Q", which drops the explicit entries of the path's DACL so
// that only what it inherits from its parent applies.
//
//   DROVANIX_ICACLS_LOG   file to which one line is appended per run: the
//                         raw command line, then each argument after the
//                         program name, separated by tabs
//   DROVANIX_ICACLS_FAIL  when the path argument ends with this text, the
//                         run fails with exit status 1 and changes nothing
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "standins/log_file.h"
#include "standins/process_facts.h"
#include "standins/tool_output.h"
#include "standins/wide_text.h"

namespace {

bool endsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isResetCommand(const std::vector<std::wstring>& arguments) {
  if (arguments.size() < 3 || !standin::equalsIgnoringCase(arguments[2], L"/reset")) return false;
  for (std::size_t i = 3; i < arguments.size(); ++i) {
    const std::wstring& option = arguments[i];
    if (!standin::equalsIgnoringCase(option, L"/Q") && !standin::equalsIgnoringCase(option, L"/T") &&
        !standin::equalsIgnoringCase(option, L"/C")) {
      return false;
    }
  }
  return true;
}

int resetToInherited(std::wstring path) {
  ACL emptyAcl = {};
  if (!InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION)) return static_cast<int>(GetLastError());
  const DWORD status = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, &emptyAcl, nullptr);
  if (status != ERROR_SUCCESS) {
    standin::print(path + L": failed to reset its access list (" + std::to_wstring(status) + L")\r\n");
    return static_cast<int>(status);
  }
  return 0;
}

}  // namespace

int wmain() {
  standin::logCommandLineTo(L"DROVANIX_ICACLS_LOG");
  const std::vector<std::wstring> arguments = standin::commandLineArguments();
  if (!isResetCommand(arguments)) {
    standin::print(L"Invalid parameter\r\n");
    return ERROR_INVALID_PARAMETER;
  }
  const std::wstring& path = arguments[1];
  const auto failingSuffix = standin::environmentVariable(L"DROVANIX_ICACLS_FAIL");
  if (failingSuffix && !failingSuffix->empty() && endsWith(path, *failingSuffix)) {
    standin::print(path + L": failing as DROVANIX_ICACLS_FAIL asks\r\n");
    return 1;
  }
  const int status = resetToInherited(path);
  if (status == 0) standin::print(L"Successfully processed 1 files; Failed processing 0 files\r\n");
  return status;
}
