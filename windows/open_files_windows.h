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

 private:
  UniqueKernelHandle handle_;
  std::string path_;  // for the texts of errors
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
