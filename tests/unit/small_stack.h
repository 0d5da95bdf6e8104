// Runs a piece of a test on a thread with a small stack. A walk whose calls
// nest once per level of its input overflows such a stack on a deep input,
// and the test crashes; the main thread's 8 MB would hide that until the
// input is far deeper than the launcher's 1 MB main thread can take.
#pragma once

#include <cstddef>
#include <functional>

namespace drovanix::testing {

inline constexpr std::size_t smallStack = std::size_t{256} * 1024;

// Runs `work` on a new thread whose stack holds `stackBytes`, and waits for it.
void runWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace drovanix::testing
