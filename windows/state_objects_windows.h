// Files and directories opened as themselves, inspected and given a new
// owner and DACL through the one handle.
#pragma once

#include "core/platform/state_objects.h"

namespace drovanix::windows {

class WindowsStateObjects final : public StateObjects {
 public:
  Result<std::unique_ptr<StateObject>> open(const std::string& path) override;
  Error createDirectory(const std::string& path, const std::string& sddl) override;
};

}  // namespace drovanix::windows
