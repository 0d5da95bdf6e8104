#include "windows/services_windows.h"

#include <windows.h>

#include <utility>

#include "windows/system_error.h"
#include "windows/text.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

class WindowsService final : public Service {
 public:
  explicit WindowsService(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

  Result<std::uint32_t> queryState() override {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(handle_.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<LPBYTE>(&status), sizeof status, &needed)) {
      return systemError(GetLastError());
    }
    return static_cast<std::uint32_t>(status.dwCurrentState);
  }

  Error requestStop() override {
    SERVICE_STATUS status{};
    if (!ControlService(handle_.get(), SERVICE_CONTROL_STOP, &status)) {
      return systemError(GetLastError());
    }
    return Error();
  }

 private:
  UniqueServiceHandle handle_;
};

class WindowsServiceControlManager final : public ServiceControlManager {
 public:
  explicit WindowsServiceControlManager(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

  Result<std::unique_ptr<Service>> openService(const std::string& name) override {
    std::optional<std::wstring> wideName = toWide(name);
    if (!wideName) return systemError(ERROR_INVALID_NAME);
    UniqueServiceHandle service(OpenServiceW(handle_.get(), wideName->c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
      const DWORD code = GetLastError();
      if (code == ERROR_SERVICE_DOES_NOT_EXIST) {
        return Error(systemMessage(code), ErrorKind::serviceDoesNotExist);
      }
      return systemError(code);
    }
    return std::unique_ptr<Service>(std::make_unique<WindowsService>(std::move(service)));
  }

 private:
  UniqueServiceHandle handle_;
};

}  // namespace

Result<std::unique_ptr<ServiceControlManager>> WindowsServices::openManager() {
  UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return systemError(GetLastError());
  return std::unique_ptr<ServiceControlManager>(
      std::make_unique<WindowsServiceControlManager>(std::move(manager)));
}

}  // namespace drovanix::windows
