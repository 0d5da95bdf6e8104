#include "windows/clock_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace drovanix::windows {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// Fixed at boot and cheap to read, so it is asked for on every use: a
// function-local static would bring in the runtime's thread-safe guard and,
// with it, the threads library, which the launcher's size cannot afford.
std::int64_t counterFrequency() {
  LARGE_INTEGER value{};
  QueryPerformanceFrequency(&value);
  return static_cast<std::int64_t>(value.QuadPart);
}

}  // namespace

Clock::TimePoint WindowsClock::now() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const std::int64_t frequency = counterFrequency();
  // Whole seconds and the rest apart, so that the product cannot overflow
  // after a long uptime.
  const std::int64_t seconds = counter.QuadPart / frequency;
  const std::int64_t rest = counter.QuadPart % frequency;
  return TimePoint(Duration(seconds * nanosecondsPerSecond + rest * nanosecondsPerSecond / frequency));
}

void WindowsClock::sleep(Duration duration) {
  // Rounded up: a deadline check after the sleep must not find it short.
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  while (milliseconds > 0) {
    const auto piece = std::min<long long>(milliseconds, INFINITE - 1);
    Sleep(static_cast<DWORD>(piece));
    milliseconds -= piece;
  }
}

}  // namespace drovanix::windows
