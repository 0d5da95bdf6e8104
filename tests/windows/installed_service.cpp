#include "tests/windows/installed_service.h"

#include <stdexcept>

#include "tests/windows/scratch_directory.h"
#include "tests/windows/test_programs.h"

namespace drovanix::wintest {
namespace {

// Service starts and stops under Wine take a moment; a test that waits
// longer than this has failed.
constexpr auto stateWaitLimit = std::chrono::seconds(20);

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

ServiceHandle openManager() { return ServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

ServiceHandle openService(const std::wstring& name) {
  ServiceHandle manager = openManager();
  if (!manager) return ServiceHandle(nullptr);
  return ServiceHandle(OpenServiceW(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
}

std::optional<DWORD> queryState(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    return std::nullopt;
  }
  return status.dwCurrentState;
}

bool waitForState(SC_HANDLE service, DWORD wanted) {
  const auto deadline = std::chrono::steady_clock::now() + stateWaitLimit;
  while (queryState(service) != wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(50);
  }
  return true;
}

}  // namespace

InstalledService::InstalledService(const std::wstring& directory, const std::wstring& nameStem)
    : name_(nameStem + std::to_wstring(GetCurrentProcessId())), program_(directory + L"\\helper-service.exe") {
  if (!CopyFileW(helperServiceProgram().c_str(), program_.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the stand-in helper service");
  }
  ServiceHandle manager = openManager();
  const std::wstring commandLine = L"\"" + program_ + L"\"";
  ServiceHandle service(CreateServiceW(manager.get(), name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) throw std::runtime_error("cannot register the test service: error " + std::to_string(GetLastError()));
}

InstalledService::~InstalledService() {
  ServiceHandle service = openService(name_);
  if (!service) return;
  if (queryState(service.get()) != SERVICE_STOPPED) {
    SERVICE_STATUS status = {};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    waitForState(service.get(), SERVICE_STOPPED);
  }
  DeleteService(service.get());
}

void InstalledService::setStopDelay(std::chrono::milliseconds delay) {
  if (!writeWholeFile(program_ + L".stop-delay-ms", std::to_string(delay.count()))) {
    throw std::runtime_error("cannot set the stop delay");
  }
}

bool InstalledService::start() {
  ServiceHandle service = openService(name_);
  return service && StartServiceW(service.get(), 0, nullptr) && waitForState(service.get(), SERVICE_RUNNING);
}

std::optional<DWORD> InstalledService::state() const {
  ServiceHandle service = openService(name_);
  if (!service) return std::nullopt;
  return queryState(service.get());
}

}  // namespace drovanix::wintest
