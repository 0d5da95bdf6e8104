// A copy of the stand-in helper service registered with the service control
// manager for one test, and stopped and deleted again when the test ends.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace drovanix::wintest {

class InstalledService {
 public:
  // Copies the stand-in into `directory` and registers it, demand-started,
  // under `nameStem` and this process's id (a run left over in the prefix
  // does not get in the way).
  InstalledService(const std::wstring& directory, const std::wstring& nameStem);
  InstalledService(const InstalledService&) = delete;
  InstalledService& operator=(const InstalledService&) = delete;
  ~InstalledService();

  const std::wstring& name() const { return name_; }
  const std::wstring& program() const { return program_; }

  // How long the service takes from the stop control to reporting STOPPED.
  void setStopDelay(std::chrono::milliseconds delay);
  // Starts the service and waits until it reports RUNNING.
  bool start();
  // The current state; nullopt when the status cannot be read.
  std::optional<DWORD> state() const;

 private:
  std::wstring name_;
  std::wstring program_;
};

}  // namespace drovanix::wintest
