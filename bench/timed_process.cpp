#include "bench/timed_process.h"

#include <psapi.h>

#include <algorithm>

#include "bench/owned_handle.h"

namespace bench {
namespace {

struct Started {
  OwnedHandle process;
  OwnedHandle thread;
};

Started start(const std::wstring& application, std::wstring commandLine) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  OwnedHandle nullDevice(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nullDevice.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), commandLine.data(),
                      nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return {};
  }
  return {OwnedHandle(process.hProcess), OwnedHandle(process.hThread)};
}

double nowMilliseconds() {
  LARGE_INTEGER counter{}, frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void takeLarger(MemoryPeak& peak, HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return;
  }
  // A process that has ended reads as all zeros under Wine.
  if (counters.PeakWorkingSetSize == 0) return;
  peak.peakWorkingSet = std::max(peak.peakWorkingSet, counters.PeakWorkingSetSize);
  peak.peakPrivate =
      std::max({peak.peakPrivate, counters.PrivateUsage, counters.PeakPagefileUsage});
}

}  // namespace

TimedRun runTimed(const std::wstring& application, const std::wstring& commandLine) {
  TimedRun run;
  const double begin = nowMilliseconds();
  Started started = start(application, commandLine);
  if (!started.process) return run;
  WaitForSingleObject(started.process.get(), INFINITE);
  run.milliseconds = nowMilliseconds() - begin;
  run.started = true;
  GetExitCodeProcess(started.process.get(), &run.exitCode);
  return run;
}

MemoryPeak runSampled(const std::wstring& commandLine) {
  MemoryPeak peak;
  Started started = start(L"", commandLine);
  if (!started.process) return peak;
  while (WaitForSingleObject(started.process.get(), 1) == WAIT_TIMEOUT) {
    takeLarger(peak, started.process.get());
  }
  takeLarger(peak, started.process.get());
  return peak;
}

}  // namespace bench
