// Owners of Windows handles: each closes its handle exactly once, on every
// way out of the scope that holds it.
#pragma once

#include <windows.h>

#include <utility>

namespace drovanix::windows {

template <class Traits>
class UniqueHandle {
 public:
  using Native = typename Traits::Native;

  UniqueHandle() = default;
  explicit UniqueHandle(Native handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Native get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Traits::valid(handle_); }

  Native release() noexcept { return std::exchange(handle_, Traits::invalid()); }

  void reset(Native handle = Traits::invalid()) noexcept {
    Native old = std::exchange(handle_, handle);
    if (Traits::valid(old)) Traits::close(old);
  }

 private:
  Native handle_ = Traits::invalid();
};

// Kernel objects: files, pipes, processes, threads. Functions disagree on how
// they report failure (null or INVALID_HANDLE_VALUE), so both count as empty.
struct KernelHandleTraits {
  using Native = HANDLE;
  static Native invalid() noexcept { return nullptr; }
  static bool valid(Native h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Native h) noexcept { CloseHandle(h); }
};

struct ServiceHandleTraits {
  using Native = SC_HANDLE;
  static Native invalid() noexcept { return nullptr; }
  static bool valid(Native h) noexcept { return h != nullptr; }
  static void close(Native h) noexcept { CloseServiceHandle(h); }
};

// Memory the system allocated with LocalAlloc for the caller.
struct LocalMemoryTraits {
  using Native = HLOCAL;
  static Native invalid() noexcept { return nullptr; }
  static bool valid(Native h) noexcept { return h != nullptr; }
  static void close(Native h) noexcept { LocalFree(h); }
};

struct FindHandleTraits {
  using Native = HANDLE;
  static Native invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(Native h) noexcept { return h != INVALID_HANDLE_VALUE; }
  static void close(Native h) noexcept { FindClose(h); }
};

// Views of file mappings.
struct MappedViewTraits {
  using Native = void*;
  static Native invalid() noexcept { return nullptr; }
  static bool valid(Native h) noexcept { return h != nullptr; }
  static void close(Native h) noexcept { UnmapViewOfFile(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueServiceHandle = UniqueHandle<ServiceHandleTraits>;
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
using UniqueMappedView = UniqueHandle<MappedViewTraits>;

}  // namespace drovanix::windows
