// The Windows adapter's file services on a real file system: removing a
// directory tree deeper than one call per level could take.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/windows/scratch_directory.h"
#include "tests/windows/wide_text.h"
#include "windows/windows_platform.h"

namespace drovanix::wintest {
namespace {

// Wine keeps a file under its Unix path, which may not exceed 4,096 bytes,
// and each level makes every later path operation slower: a few hundred
// levels is what a test can build. Wine also gives every thread at least
// 1 MB of stack, so the removal runs with only a small part of the stack
// left below it, which a walk of one call per level overruns at this depth
// already.
constexpr int deepLevels = 400;
constexpr std::size_t stackLeft = 64 * 1024;

// Runs `work` with only about `bytes` of this thread's stack left: the rest
// is taken by a block in this function's frame.
template <class Work>
void runWithStackLeft(std::size_t bytes, Work work) {
  // A thread's stack is one reservation, growing down towards its base.
  MEMORY_BASIC_INFORMATION stack{};
  VirtualQuery(&stack, &stack, sizeof stack);
  const auto here = reinterpret_cast<std::uintptr_t>(&stack);
  const auto base = reinterpret_cast<std::uintptr_t>(stack.AllocationBase);
  volatile char* taken = static_cast<char*>(__builtin_alloca(here - base - bytes));
  taken[0] = 0;
  work();
}

TEST(RemoveTree, DeepTreeIsRemovedWithoutADeepStack) {
  ScratchDirectory scratch;
  const std::wstring top = scratch.path() + L"\\deep";
  std::wstring path = top;
  ASSERT_TRUE(makeDirectory(path));
  for (int level = 1; level < deepLevels; ++level) {
    path += L"\\d";
    ASSERT_TRUE(makeDirectory(path)) << "level " << level << ": error " << GetLastError();
  }
  ASSERT_TRUE(writeWholeFile(path + L"\\bottom.txt", "x"));
  ASSERT_TRUE(writeWholeFile(top + L"\\last.txt", "x"));  // after the whole chain
  windows::WindowsPlatform adapter;

  Error error;
  runWithStackLeft(stackLeft, [&] { error = adapter.platform().files.removeTree(narrow(top)); });

  EXPECT_FALSE(error) << error.text();
  EXPECT_FALSE(fileExists(top));
}

}  // namespace
}  // namespace drovanix::wintest
