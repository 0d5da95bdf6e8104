// The Windows implementations of every platform interface, bundled for the
// core.
#pragma once

#include "core/platform/platform.h"
#include "windows/clock_windows.h"
#include "windows/crypto_windows.h"
#include "windows/elevation_windows.h"
#include "windows/file_system_windows.h"
#include "windows/processes_windows.h"
#include "windows/services_windows.h"
#include "windows/state_objects_windows.h"

namespace drovanix::windows {

// Owns the adapters; the Platform it hands out refers to them and must not
// outlive it.
class WindowsPlatform {
 public:
  // `configurationKey`: the one built into the launcher; empty: none.
  Platform platform(ByteView configurationKey = ByteView());

 private:
  WindowsFileSystem files_;
  WindowsProcesses processes_;
  WindowsServices services_;
  WindowsStateObjects stateObjects_;
  WindowsElevation elevation_;
  WindowsCrypto crypto_;
  WindowsClock clock_;
};

}  // namespace drovanix::windows
