#include "tests/windows/service_manager.h"

#include <chrono>
#include <vector>

namespace drovanix::wintest {
namespace {

// Service starts and stops under Wine take a moment; a test that waits
// longer than this has failed.
constexpr auto stateWaitLimit = std::chrono::seconds(20);

}  // namespace

windows::UniqueServiceHandle openServiceManager() {
  return windows::UniqueServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

windows::UniqueServiceHandle openService(const std::wstring& name, DWORD access) {
  windows::UniqueServiceHandle manager = openServiceManager();
  if (!manager) return {};
  return windows::UniqueServiceHandle(OpenServiceW(manager.get(), name.c_str(), access));
}

std::optional<DWORD> serviceState(const std::wstring& name) {
  windows::UniqueServiceHandle service = openService(name, SERVICE_QUERY_STATUS);
  if (!service) return std::nullopt;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return std::nullopt;
  }
  return status.dwCurrentState;
}

bool waitForServiceState(const std::wstring& name, DWORD wanted) {
  const auto deadline = std::chrono::steady_clock::now() + stateWaitLimit;
  for (;;) {
    if (serviceState(name) == wanted) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(50);
  }
}

std::optional<ServiceSettings> serviceSettings(const std::wstring& name) {
  windows::UniqueServiceHandle service = openService(name, SERVICE_QUERY_CONFIG);
  if (!service) return std::nullopt;
  DWORD needed = 0;
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.get(), config, needed, &needed)) return std::nullopt;
  const auto text = [](const wchar_t* value) { return std::wstring(value ? value : L""); };
  return ServiceSettings{text(config->lpBinaryPathName), text(config->lpDisplayName),
                         text(config->lpServiceStartName), config->dwStartType};
}

void removeService(const std::wstring& name) {
  windows::UniqueServiceHandle service = openService(name, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  if (!service) return;
  // A service still stopping refuses the stop control but must be waited for
  // all the same: deleting it early only marks it for deletion.
  if (serviceState(name) != SERVICE_STOPPED) {
    SERVICE_STATUS status = {};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    waitForServiceState(name, SERVICE_STOPPED);
  }
  DeleteService(service.get());
}

}  // namespace drovanix::wintest
