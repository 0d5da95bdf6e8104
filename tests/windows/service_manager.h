// The test platform's service manager as the tests look at it: what state a
// service is in, how it is registered, and removing one that a test or an
// earlier run left behind. Services are machine-wide, so tests that install
// them clean up through these.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "windows/unique_handle.h"

namespace drovanix::wintest {

windows::UniqueServiceHandle openServiceManager();
// Empty when the service is not installed.
windows::UniqueServiceHandle openService(const std::wstring& name, DWORD access);

// The service's current state; nullopt when it is not installed.
std::optional<DWORD> serviceState(const std::wstring& name);

// Waits until the service reports `wanted`; false when it has not within the
// time a start or stop takes under Wine. "sc.exe start" returns once the
// start is under way and the launcher does not wait for a stop, so the state
// follows a moment after the launcher ends.
bool waitForServiceState(const std::wstring& name, DWORD wanted);

struct ServiceSettings {
  std::wstring binaryPath;
  std::wstring displayName;
  std::wstring account;
  DWORD startType = 0;
};

// How the service is registered; nullopt when it is not installed.
std::optional<ServiceSettings> serviceSettings(const std::wstring& name);

// Stops the service unless it is stopped, waits for the stop, and deletes
// it; does nothing when it is not installed.
void removeService(const std::wstring& name);

}  // namespace drovanix::wintest
