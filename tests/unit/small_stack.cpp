/*
 * Runs a callable on a new POSIX thread with a chosen stack size and joins it, so `work` has
 * finished before runWithStack returns.
 */
#include "tests/unit/small_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace drovanix::testing {
namespace {

// Thread entry. The argument is the caller's std::function, which stays alive because runWithStack
// joins before returning.
void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

void runWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes{};
  pthread_t thread{};
  const bool started = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&thread, &attributes, runWork,
                                      const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  // If any setup step fails, `work` never runs and a non-fatal test failure is recorded.
  if (!started) {
    ADD_FAILURE() << "could not start a thread with a stack of " << stackBytes << " bytes";
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace drovanix::testing
