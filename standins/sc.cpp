// Stands in for Windows' sc.exe, whose Wine counterpart lacks "config": the
// verbs the launcher uses ("create", "config", "failure", "start", "stop")
// and those the tests use to look and clean up ("query", "qc", "delete"),
// through the service control manager.
//
//   DROVANIX_SC_LOG   file to which one line is appended per run: the raw
//                     command line, then each argument after the program
//                     name, separated by tabs
//   DROVANIX_SC_FAIL  comma-separated verbs (e.g. "config,start") that print
//                     a message and exit 1 without doing anything
//
// Exit status: 0 on success, otherwise the Windows error code (1060 for an
// unknown service, 1073 for creating an existing one), as sc.exe does.
#include <windows.h>

#include <string>
#include <vector>

#include "standins/log_file.h"
#include "standins/process_facts.h"
#include "standins/sc_options.h"
#include "standins/tool_output.h"
#include "standins/wide_text.h"

namespace {

using standin::print;
using standin::reportFailure;

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  explicit operator bool() const { return handle_ != nullptr; }
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

using Arguments = std::vector<std::wstring>;

const wchar_t* optionalText(const std::optional<std::wstring>& value) {
  return value ? value->c_str() : nullptr;
}

bool failureRequested(const std::wstring& verb) {
  const auto list = standin::environmentVariable(L"DROVANIX_SC_FAIL");
  if (!list) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list->find(L',', start);
    if (standin::equalsIgnoringCase(list->substr(start, comma - start), verb)) return true;
    if (comma == std::wstring::npos) return false;
    start = comma + 1;
  }
}

int usage() {
  print(L"[SC] invalid arguments\r\n");
  return ERROR_INVALID_PARAMETER;
}

std::optional<DWORD> parseServiceType(const std::optional<std::wstring>& text) {
  if (!text) return SERVICE_WIN32_OWN_PROCESS;
  if (standin::equalsIgnoringCase(*text, L"own")) return SERVICE_WIN32_OWN_PROCESS;
  if (standin::equalsIgnoringCase(*text, L"share")) return SERVICE_WIN32_SHARE_PROCESS;
  return std::nullopt;
}

const std::vector<std::wstring> registrationOptions = {L"binpath", L"start", L"obj", L"password",
                                                       L"displayname", L"type"};

int create(SC_HANDLE manager, const std::wstring& name, const Arguments& arguments) {
  const auto options = standin::parseScOptions(arguments, 3, registrationOptions);
  if (!options || !options->get(L"binpath")) return usage();
  const auto type = parseServiceType(options->get(L"type"));
  const auto start = standin::parseStartType(options->get(L"start").value_or(L"demand"));
  if (!type || !start) return usage();
  const auto displayName = options->get(L"displayname");
  ServiceHandle service(CreateServiceW(manager, name.c_str(), displayName ? displayName->c_str() : name.c_str(),
                                       SERVICE_ALL_ACCESS, *type, *start, SERVICE_ERROR_NORMAL,
                                       options->get(L"binpath")->c_str(), nullptr, nullptr, nullptr,
                                       optionalText(options->get(L"obj")),
                                       optionalText(options->get(L"password"))));
  if (!service) return reportFailure(L"CreateService", GetLastError());
  print(L"[SC] CreateService SUCCESS\r\n");
  return 0;
}

int config(SC_HANDLE manager, const std::wstring& name, const Arguments& arguments) {
  const auto options = standin::parseScOptions(arguments, 3, registrationOptions);
  if (!options) return usage();
  DWORD type = SERVICE_NO_CHANGE;
  if (options->get(L"type")) {
    const auto parsed = parseServiceType(options->get(L"type"));
    if (!parsed) return usage();
    type = *parsed;
  }
  DWORD start = SERVICE_NO_CHANGE;
  if (options->get(L"start")) {
    const auto parsed = standin::parseStartType(*options->get(L"start"));
    if (!parsed) return usage();
    start = *parsed;
  }
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_CHANGE_CONFIG));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  if (!ChangeServiceConfigW(service.get(), type, start, SERVICE_NO_CHANGE,
                            optionalText(options->get(L"binpath")), nullptr, nullptr, nullptr,
                            optionalText(options->get(L"obj")), optionalText(options->get(L"password")),
                            optionalText(options->get(L"displayname")))) {
    return reportFailure(L"ChangeServiceConfig", GetLastError());
  }
  print(L"[SC] ChangeServiceConfig SUCCESS\r\n");
  return 0;
}

int failure(SC_HANDLE manager, const std::wstring& name, const Arguments& arguments) {
  const auto options = standin::parseScOptions(arguments, 3, {L"reset", L"actions"});
  if (!options || !options->get(L"reset")) return usage();
  const auto actions = standin::parseFailureActions(options->get(L"actions").value_or(L""));
  if (!actions) return usage();
  std::vector<SC_ACTION> list = actions->actions;
  SERVICE_FAILURE_ACTIONSW settings = {};
  settings.dwResetPeriod = static_cast<DWORD>(std::wcstoul(options->get(L"reset")->c_str(), nullptr, 10));
  settings.cActions = static_cast<DWORD>(list.size());
  settings.lpsaActions = list.empty() ? nullptr : list.data();
  // Restart actions need the right to start the service as well.
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_START));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &settings)) {
    return reportFailure(L"ChangeServiceConfig2", GetLastError());
  }
  print(L"[SC] ChangeServiceConfig2 SUCCESS\r\n");
  return 0;
}

const wchar_t* stateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return L"STOPPED";
    case SERVICE_START_PENDING: return L"START_PENDING";
    case SERVICE_STOP_PENDING: return L"STOP_PENDING";
    case SERVICE_RUNNING: return L"RUNNING";
    case SERVICE_CONTINUE_PENDING: return L"CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return L"PAUSE_PENDING";
    case SERVICE_PAUSED: return L"PAUSED";
    default: return L"UNKNOWN";
  }
}

void printState(const std::wstring& name, DWORD state) {
  print(L"\r\nSERVICE_NAME: " + name + L"\r\n        STATE              : " + std::to_wstring(state) +
        L"  " + stateName(state) + L"\r\n");
}

int start(SC_HANDLE manager, const std::wstring& name, const Arguments& arguments) {
  std::vector<const wchar_t*> serviceArguments;
  for (std::size_t i = 3; i < arguments.size(); ++i) serviceArguments.push_back(arguments[i].c_str());
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  if (!StartServiceW(service.get(), static_cast<DWORD>(serviceArguments.size()),
                     serviceArguments.empty() ? nullptr : serviceArguments.data())) {
    return reportFailure(L"StartService", GetLastError());
  }
  SERVICE_STATUS status = {};
  QueryServiceStatus(service.get(), &status);
  printState(name, status.dwCurrentState);
  return 0;
}

int stop(SC_HANDLE manager, const std::wstring& name) {
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  SERVICE_STATUS status = {};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    return reportFailure(L"ControlService", GetLastError());
  }
  printState(name, status.dwCurrentState);
  return 0;
}

int query(SC_HANDLE manager, const std::wstring& name) {
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS));
  if (!service) return reportFailure(L"EnumQueryServicesStatus:OpenService", GetLastError());
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return reportFailure(L"QueryServiceStatusEx", GetLastError());
  }
  printState(name, status.dwCurrentState);
  return 0;
}

int queryConfig(SC_HANDLE manager, const std::wstring& name) {
  ServiceHandle service(OpenServiceW(manager, name.c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  DWORD needed = 0;
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.get(), config, needed, &needed)) {
    return reportFailure(L"QueryServiceConfig", GetLastError());
  }
  const auto text = [](const wchar_t* value) { return std::wstring(value ? value : L""); };
  print(L"\r\nSERVICE_NAME: " + name +
        L"\r\n        TYPE               : " + std::to_wstring(config->dwServiceType) +
        L"\r\n        START_TYPE         : " + std::to_wstring(config->dwStartType) +
        L"\r\n        BINARY_PATH_NAME   : " + text(config->lpBinaryPathName) +
        L"\r\n        DISPLAY_NAME       : " + text(config->lpDisplayName) +
        L"\r\n        SERVICE_START_NAME : " + text(config->lpServiceStartName) + L"\r\n");
  return 0;
}

int deleteService(SC_HANDLE manager, const std::wstring& name) {
  ServiceHandle service(OpenServiceW(manager, name.c_str(), DELETE));
  if (!service) return reportFailure(L"OpenService", GetLastError());
  if (!DeleteService(service.get())) return reportFailure(L"DeleteService", GetLastError());
  print(L"[SC] DeleteService SUCCESS\r\n");
  return 0;
}

int runVerb(const std::wstring& verb, const std::wstring& name, const Arguments& arguments) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return reportFailure(L"OpenSCManager", GetLastError());
  if (standin::equalsIgnoringCase(verb, L"create")) return create(manager.get(), name, arguments);
  if (standin::equalsIgnoringCase(verb, L"config")) return config(manager.get(), name, arguments);
  if (standin::equalsIgnoringCase(verb, L"failure")) return failure(manager.get(), name, arguments);
  if (arguments.size() > 3 && !standin::equalsIgnoringCase(verb, L"start")) return usage();
  if (standin::equalsIgnoringCase(verb, L"start")) return start(manager.get(), name, arguments);
  if (standin::equalsIgnoringCase(verb, L"stop")) return stop(manager.get(), name);
  if (standin::equalsIgnoringCase(verb, L"query")) return query(manager.get(), name);
  if (standin::equalsIgnoringCase(verb, L"qc")) return queryConfig(manager.get(), name);
  if (standin::equalsIgnoringCase(verb, L"delete")) return deleteService(manager.get(), name);
  return usage();
}

}  // namespace

int wmain() {
  standin::logCommandLineTo(L"DROVANIX_SC_LOG");
  const Arguments arguments = standin::commandLineArguments();
  if (arguments.size() < 3) return usage();
  const std::wstring& verb = arguments[1];
  if (failureRequested(verb)) {
    print(L"[SC] " + verb + L" failing as DROVANIX_SC_FAIL asks\r\n");
    return 1;
  }
  return runVerb(verb, arguments[2], arguments);
}
