#include "windows/open_files_windows.h"

#include <algorithm>
#include <utility>

#include "windows/authenticode.h"
#include "windows/image_identity.h"
#include "windows/system_error.h"

namespace drovanix::windows {
namespace {

// ReadFile and WriteFile count in DWORDs; payloads of tens of megabytes go
// through in pieces.
constexpr std::size_t largestTransfer = 1u << 30;
constexpr std::size_t readChunk = 64 * 1024;

}  // namespace

WindowsImageFile::WindowsImageFile(UniqueKernelHandle handle, std::string path)
    : path_(path), file_(std::move(handle), std::move(path)) {}

Result<bool> WindowsImageFile::isRunningImage() {
  return isRunningImageFile(file_.handle(), path_);
}

Result<std::uint32_t> WindowsImageFile::verifySignature() {
  return verifyAuthenticode(file_.handle(), path_);
}

WindowsInputFile::WindowsInputFile(UniqueKernelHandle handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

Result<std::int64_t> WindowsInputFile::size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_.get(), &size)) return fileError("stat", path_, GetLastError());
  return static_cast<std::int64_t>(size.QuadPart);
}

Error WindowsInputFile::seek(std::int64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle_.get(), distance, nullptr, FILE_BEGIN)) {
    return fileError("seek", path_, GetLastError());
  }
  return Error();
}

Result<Bytes> WindowsInputFile::read(std::size_t count) {
  Bytes data(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const DWORD wanted = static_cast<DWORD>(std::min(count - done, largestTransfer));
    DWORD got = 0;
    if (!ReadFile(handle_.get(), data.data() + done, wanted, &got, nullptr)) {
      return fileError("read", path_, GetLastError());
    }
    if (got == 0) return fileError("read", path_, ERROR_HANDLE_EOF);
    done += got;
  }
  return data;
}

WindowsOutputFile::WindowsOutputFile(UniqueKernelHandle handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)) {}

Error WindowsOutputFile::write(ByteView data) {
  while (!data.empty()) {
    const DWORD wanted = static_cast<DWORD>(std::min(data.size(), largestTransfer));
    DWORD written = 0;
    if (!WriteFile(handle_.get(), data.data(), wanted, &written, nullptr)) {
      return fileError("write", path_, GetLastError());
    }
    data.remove_prefix(written);
  }
  return Error();
}

Error WindowsOutputFile::close() {
  // Closing is where a delayed write failure (a full network share, say)
  // shows, so its result is the file's last word.
  if (!CloseHandle(handle_.release())) return fileError("close", path_, GetLastError());
  return Error();
}

Result<Bytes> readToEnd(HANDLE file, const std::string& path) {
  Bytes data;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    data.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char chunk[readChunk];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      return fileError("read", path, GetLastError());
    }
    if (got == 0) return data;
    data.append(chunk, got);
  }
}

}  // namespace drovanix::windows
