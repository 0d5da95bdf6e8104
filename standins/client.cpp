// Stands in for the RustDesk client: a windowless GUI program that reports
// how it was started and ends with the status a test asks for.
//
//   DROVANIX_STANDIN_EXIT  exit status, decimal or hexadecimal with "0x"
//                          (0 when unset)
//   DROVANIX_STANDIN_LOG   file to which one line is appended:
//                          "<own full path>\t<working directory>\t<argc>\n",
//                          argc counted as CommandLineToArgvW splits the
//                          command line, program name included
//   DROVANIX_STANDIN_HANDLE      a handle value, decimal
//   DROVANIX_STANDIN_HANDLE_LOG  file to which one line is appended: "open\n"
//                                when that handle value is open in this
//                                process, otherwise "closed\n"
#include <windows.h>

#include <cwchar>
#include <string>

#include "standins/log_file.h"
#include "standins/process_facts.h"
#include "standins/wide_text.h"

namespace {

UINT requestedExitStatus() {
  const auto text = standin::environmentVariable(L"DROVANIX_STANDIN_EXIT");
  if (!text || text->empty()) return 0;
  const bool hexadecimal = text->size() > 2 && (*text)[0] == L'0' && ((*text)[1] == L'x' || (*text)[1] == L'X');
  return static_cast<UINT>(std::wcstoul(text->c_str() + (hexadecimal ? 2 : 0), nullptr, hexadecimal ? 16 : 10));
}

void reportStart() {
  const auto logPath = standin::environmentVariable(L"DROVANIX_STANDIN_LOG");
  if (!logPath || logPath->empty()) return;
  const std::string line = standin::toUtf8(standin::modulePath()) + '\t' +
                           standin::toUtf8(standin::currentDirectory()) + '\t' +
                           std::to_string(standin::commandLineArguments().size()) + '\n';
  standin::appendToFile(*logPath, line);
}

// A handle value of the launcher's is open here only if this process
// inherited it: a fresh process has made few handles of its own.
void reportHandle() {
  const auto value = standin::environmentVariable(L"DROVANIX_STANDIN_HANDLE");
  const auto logPath = standin::environmentVariable(L"DROVANIX_STANDIN_HANDLE_LOG");
  if (!value || !logPath || logPath->empty()) return;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoull(value->c_str(), nullptr, 10)));
  DWORD flags = 0;
  standin::appendToFile(*logPath, GetHandleInformation(handle, &flags) ? "open\n" : "closed\n");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  reportStart();
  reportHandle();
  // ExitProcess rather than a return, so that codes such as 0xC0000005 pass
  // unchanged whatever the runtime does with main's int.
  ExitProcess(requestedExitStatus());
}
