#include <windows.h>

#include <algorithm>
#include <utility>

#include "configure/native_file.h"
#include "windows/long_path.h"
#include "windows/system_error.h"
#include "windows/unique_handle.h"

namespace drovanix::configure {

namespace {

using windows::fileError;
using windows::UniqueKernelHandle;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile count in 32 bits.
constexpr std::size_t largestTransfer = 1u << 30;

Result<UniqueKernelHandle> openHandle(const std::string& operation, const std::string& path,
                                      DWORD access, DWORD share, DWORD disposition,
                                      DWORD flags) {
  Result<std::wstring> wide = windows::systemPath(operation, path);
  if (!wide.ok()) return wide.error();
  UniqueKernelHandle handle(
      CreateFileW(wide.value().c_str(), access, share, nullptr, disposition, flags, nullptr));
  if (!handle) return fileError(operation, path, GetLastError());
  return handle;
}

Result<FileFacts> factsOfHandle(HANDLE handle, const std::string& path) {
  FileFacts facts;
  // Devices (NUL, CON) and pipes have no file information to give.
  if (GetFileType(handle) != FILE_TYPE_DISK) return facts;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    return fileError("read", path, GetLastError());
  }
  facts.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? FileKind::directory
                   : FileKind::regular;
  facts.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  facts.identity = FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return facts;
}

}  // namespace

NativeFile::NativeFile(Handle handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

NativeFile::NativeFile(NativeFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      path_(std::move(other.path_)) {}

NativeFile::~NativeFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

Result<NativeFile> NativeFile::openForReading(const std::string& path) {
  // Backup semantics open a directory too, so that it is refused as one
  // rather than as a file that cannot be opened.
  Result<UniqueKernelHandle> handle = openHandle("open", path, GENERIC_READ, shareAll,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!handle.ok()) return handle.error();
  return NativeFile(handle.value().release(), path);
}

Result<NativeFile> NativeFile::createNew(const std::string& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT a symbolic link planted at the
  // name is followed, and one that leads nowhere could have its target
  // created; with it, the link is the file, the name is taken, and
  // CREATE_NEW fails.
  Result<UniqueKernelHandle> handle =
      openHandle("create", path, GENERIC_WRITE, 0, CREATE_NEW,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle.ok()) return handle.error();
  return NativeFile(handle.value().release(), path);
}

Result<FileFacts> NativeFile::facts() const { return factsOfHandle(handle_, path_); }

Result<std::size_t> NativeFile::read(char* into, std::size_t size) {
  DWORD count = 0;
  if (!ReadFile(handle_, into, static_cast<DWORD>(std::min(size, largestTransfer)), &count,
                nullptr)) {
    return fileError("read", path_, GetLastError());
  }
  return std::size_t{count};
}

Error NativeFile::writeAll(ByteView content) {
  while (!content.empty()) {
    DWORD count = 0;
    if (!WriteFile(handle_, content.data(),
                   static_cast<DWORD>(std::min(content.size(), largestTransfer)), &count,
                   nullptr)) {
      return fileError("write", path_, GetLastError());
    }
    content.remove_prefix(count);
  }
  return {};
}

Error NativeFile::givePermissionsOf(const std::optional<FileFacts>&) { return {}; }

Error NativeFile::flush() {
  if (!FlushFileBuffers(handle_)) return fileError("write", path_, GetLastError());
  return {};
}

Result<std::optional<FileFacts>> factsOf(const std::string& path) {
  // Attributes only: opening a device this way does not use it.
  Result<UniqueKernelHandle> handle = openHandle("open", path, FILE_READ_ATTRIBUTES, shareAll,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!handle.ok()) {
    if (handle.error().is(ErrorKind::notFound)) return std::optional<FileFacts>();
    return handle.error();
  }
  Result<FileFacts> facts = factsOfHandle(handle.value().get(), path);
  if (!facts.ok()) return facts.error();
  return std::optional<FileFacts>(facts.value());
}

Error renameReplacing(const std::string& from, const std::string& to) {
  Result<std::wstring> wideFrom = windows::systemPath("rename", from);
  if (!wideFrom.ok()) return wideFrom.error();
  Result<std::wstring> wideTo = windows::systemPath("rename", to);
  if (!wideTo.ok()) return wideTo.error();
  if (!MoveFileExW(wideFrom.value().c_str(), wideTo.value().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fileError("rename", to, GetLastError());
  }
  return {};
}

void removeFile(const std::string& path) {
  Result<std::wstring> wide = windows::systemPath("remove", path);
  if (wide.ok()) DeleteFileW(wide.value().c_str());
}

}  // namespace drovanix::configure
