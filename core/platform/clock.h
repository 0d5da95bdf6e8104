// A monotonic clock and the one thread's sleep.
#pragma once

#include <chrono>

namespace drovanix {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration duration) = 0;
};

}  // namespace drovanix
