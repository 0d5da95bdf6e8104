// The service control manager of the local machine.
#pragma once

#include "core/platform/services.h"

namespace drovanix::windows {

class WindowsServices final : public Services {
 public:
  Result<std::unique_ptr<ServiceControlManager>> openManager() override;
};

}  // namespace drovanix::windows
