// Files opened for reading or writing through one handle each.
#pragma once

#include <string>

#include "core/platform/file_system.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(UniqueKernelHandle handle, std::string path);
  Result<std::int64_t> size() override;
  Error seek(std::int64_t offset) override;
  Result<Bytes> read(std::size_t count) override;
  HANDLE handle() const { return handle_.get(); }

 private:
  UniqueKernelHandle handle_;
  std::string path_;  // for the texts of errors
};

// The running executable's file, read as any input file and compared with
// the running image and checked for its signature through the same handle.
class WindowsImageFile final : public ImageFile {
 public:
  WindowsImageFile(UniqueKernelHandle handle, std::string path);
  Result<std::int64_t> size() override { return file_.size(); }
  Error seek(std::int64_t offset) override { return file_.seek(offset); }
  Result<Bytes> read(std::size_t count) override { return file_.read(count); }
  Result<bool> isRunningImage() override;
  Result<std::uint32_t> verifySignature() override;

 private:
  std::string path_;
  WindowsInputFile file_;
};

class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(UniqueKernelHandle handle, std::string path);
  Error write(ByteView data) override;
  Error close() override;

 private:
  UniqueKernelHandle handle_;
  std::string path_;
};

// Reads from the current position to the end of the file.
Result<Bytes> readToEnd(HANDLE file, const std::string& path);

}  // namespace drovanix::windows
