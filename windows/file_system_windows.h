// The file services of Windows, behind the core's FileSystem.
#pragma once

#include "core/platform/file_system.h"

namespace drovanix::windows {

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::string> executablePath() override;
  Result<std::string> temporaryDirectory() override;
  Result<std::string> programDataDirectory() override;

  Result<std::unique_ptr<InputFile>> openForReading(const std::string& path) override;
  Result<std::unique_ptr<ImageFile>> openImageFile(const std::string& path) override;
  Result<Bytes> readFile(const std::string& path) override;
  Error writeFile(const std::string& path, ByteView data, FileMode mode) override;
  Result<std::unique_ptr<OutputFile>> createExclusive(const std::string& path,
                                                      FileMode mode) override;
  Error removeFile(const std::string& path) override;
  Error moveEntry(const std::string& from, const std::string& to) override;
  Error replaceFile(const std::string& from, const std::string& to) override;

  Result<std::string> createTemporaryDirectory(const std::string& prefix) override;
  Error removeTree(const std::string& path) override;
  Result<FileStatus> statNoFollow(const std::string& path) override;
  Result<std::vector<std::string>> listDirectory(const std::string& path) override;
};

}  // namespace drovanix::windows
