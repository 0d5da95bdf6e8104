// The monotonic clock and the sleep of the launcher's one thread.
#pragma once

#include "core/platform/clock.h"

namespace drovanix::windows {

class WindowsClock final : public Clock {
 public:
  TimePoint now() override;
  void sleep(Duration duration) override;
};

}  // namespace drovanix::windows
