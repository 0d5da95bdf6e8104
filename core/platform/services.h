// The service control manager. Handles close when their owner is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace drovanix {

// dwCurrentState values of SERVICE_STATUS_PROCESS that the launcher tells apart.
inline constexpr std::uint32_t serviceStopped = 1;  // SERVICE_STOPPED
inline constexpr std::uint32_t serviceRunning = 4;  // SERVICE_RUNNING

class Service {
 public:
  virtual ~Service() = default;
  // QueryServiceStatusEx(SC_STATUS_PROCESS_INFO): the current state.
  virtual Result<std::uint32_t> queryState() = 0;
  // ControlService(SERVICE_CONTROL_STOP).
  virtual Error requestStop() = 0;
};

class ServiceControlManager {
 public:
  virtual ~ServiceControlManager() = default;
  // OpenServiceW with SERVICE_ALL_ACCESS; ErrorKind::serviceDoesNotExist for
  // ERROR_SERVICE_DOES_NOT_EXIST.
  virtual Result<std::unique_ptr<Service>> openService(const std::string& name) = 0;
};

class Services {
 public:
  virtual ~Services() = default;
  // OpenSCManagerW on the local machine with SC_MANAGER_ALL_ACCESS.
  virtual Result<std::unique_ptr<ServiceControlManager>> openManager() = 0;
};

}  // namespace drovanix
