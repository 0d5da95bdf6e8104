#include "tests/windows/installed_service.h"

#include <stdexcept>

#include "tests/windows/scratch_directory.h"
#include "tests/windows/service_manager.h"
#include "tests/windows/test_programs.h"

namespace drovanix::wintest {

InstalledService::InstalledService(const std::wstring& directory, const std::wstring& nameStem)
    : name_(nameStem + std::to_wstring(GetCurrentProcessId())), program_(directory + L"\\helper-service.exe") {
  if (!CopyFileW(helperServiceProgram().c_str(), program_.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the stand-in helper service");
  }
  windows::UniqueServiceHandle manager = openServiceManager();
  const std::wstring commandLine = L"\"" + program_ + L"\"";
  windows::UniqueServiceHandle service(
      CreateServiceW(manager.get(), name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr, nullptr,
                     nullptr, nullptr));
  if (!service) throw std::runtime_error("cannot register the test service: error " + std::to_string(GetLastError()));
}

InstalledService::~InstalledService() { removeService(name_); }

void InstalledService::setStopDelay(std::chrono::milliseconds delay) {
  if (!writeWholeFile(program_ + L".stop-delay-ms", std::to_string(delay.count()))) {
    throw std::runtime_error("cannot set the stop delay");
  }
}

bool InstalledService::start() {
  windows::UniqueServiceHandle service = openService(name_, SERVICE_START);
  return service && StartServiceW(service.get(), 0, nullptr) && waitForServiceState(name_, SERVICE_RUNNING);
}

std::optional<DWORD> InstalledService::state() const { return serviceState(name_); }

}  // namespace drovanix::wintest
