// Runs one program to its end, timed or with its memory use watched.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace bench {

struct TimedRun {
  bool started = false;
  DWORD exitCode = 0;
  double milliseconds = 0;  // from the start request until the end was seen
};

// `application` may be empty: the program is then the command line's first
// element. Standard streams go to the null device.
TimedRun runTimed(const std::wstring& application, const std::wstring& commandLine);

struct MemoryPeak {
  std::size_t peakWorkingSet = 0;  // bytes
  std::size_t peakPrivate = 0;     // bytes, the largest private usage seen
};

// Reads the process's memory counters every millisecond while it runs and
// keeps the largest. A separate kind of run, so that polling does not
// disturb the timed runs.
MemoryPeak runSampled(const std::wstring& commandLine);

}  // namespace bench
