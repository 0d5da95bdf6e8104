// Stands in for the helper service program: an own-process Windows service
// that runs until it is told to stop and then takes a while to stop.
//
// A service does not inherit the test's environment, so its settings lie
// beside the program:
//   <program>.stop-delay-ms  milliseconds between the stop control and the
//                            STOPPED report (0 when the file is missing)
//   <program>.log            one line appended per start: the command line
#include <windows.h>

#include <cstdlib>
#include <string>

#include "standins/log_file.h"
#include "standins/process_facts.h"
#include "standins/wide_text.h"

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;
DWORD stopDelayMs = 0;

DWORD readStopDelay(const std::wstring& programPath) {
  HANDLE file = CreateFileW((programPath + L".stop-delay-ms").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {};
  DWORD read = 0;
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

void report(DWORD state, DWORD waitHintMs) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWaitHint = waitHintMs;
  static DWORD checkPoint = 0;
  status.dwCheckPoint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : ++checkPoint;
  SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI handleControl(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      report(SERVICE_STOP_PENDING, stopDelayMs + 1000);
      SetEvent(stopRequested);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
  statusHandle = RegisterServiceCtrlHandlerExW(L"", handleControl, nullptr);
  if (statusHandle == nullptr) return;
  report(SERVICE_RUNNING, 0);
  WaitForSingleObject(stopRequested, INFINITE);
  // The delay runs in stop-pending, the state a slow real service shows.
  Sleep(stopDelayMs);
  report(SERVICE_STOPPED, 0);
}

}  // namespace

int wmain() {
  const std::wstring programPath = standin::modulePath();
  standin::appendToFile(programPath + L".log", standin::toUtf8(GetCommandLineW()) + '\n');
  stopDelayMs = readStopDelay(programPath);
  stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  // An own-process service is started under whatever name it was registered
  // with; the name in the table is not matched.
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) return static_cast<int>(GetLastError());
  return 0;
}
