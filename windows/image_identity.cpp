#include "windows/image_identity.h"

#include "core/hex_digits.h"
#include "windows/procedure.h"
#include "windows/system_error.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

using NtAreMappedFilesTheSameFunction = LONG(NTAPI*)(PVOID, PVOID);

// What NtAreMappedFilesTheSame answers for two views of different files.
constexpr LONG statusNotSameDevice = static_cast<LONG>(0xC00000D4);

// One page is enough to name the file; nothing of it is read.
constexpr SIZE_T viewSize = 1;

NtAreMappedFilesTheSameFunction areMappedFilesTheSame() {
  // ntdll is in every process from its start: no library is loaded here.
  return findProcedure<NtAreMappedFilesTheSameFunction>(GetModuleHandleW(L"ntdll.dll"),
                                                        "NtAreMappedFilesTheSame");
}

}  // namespace

Result<bool> isRunningImageFile(HANDLE file, const std::string& path) {
  NtAreMappedFilesTheSameFunction compare = areMappedFilesTheSame();
  if (compare == nullptr) return Error("find NtAreMappedFilesTheSame", systemError(GetLastError()));

  UniqueKernelHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return fileError("map", path, GetLastError());
  UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, viewSize));
  if (!view) return fileError("map a view of", path, GetLastError());

  const LONG status = compare(GetModuleHandleW(nullptr), view.get());
  if (status == 0) return true;
  if (status == statusNotSameDevice) return false;
  return Error("compare " + path + " with the running image: NTSTATUS 0x" +
               hexDigits(static_cast<std::uint32_t>(status), 8));
}

}  // namespace drovanix::windows
