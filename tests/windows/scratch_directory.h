// A private directory for one test, removed with everything in it when the
// test ends, also when a launcher left a long-named file behind.
#pragma once

#include <string>
#include <vector>

namespace drovanix::wintest {

class ScratchDirectory {
 public:
  // Creates a new directory in the test process's temporary directory.
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Creates `path` (its parent must exist); true when it was created.
bool makeDirectory(const std::wstring& path);

// Names of the entries of a directory, without "." and "..".
std::vector<std::wstring> directoryEntries(const std::wstring& path);

// Removes `path` and everything below it; paths may exceed 260 characters.
void removeTree(const std::wstring& path);

bool fileExists(const std::wstring& path);
std::string readWholeFile(const std::wstring& path);
bool writeWholeFile(const std::wstring& path, const std::string& content);

}  // namespace drovanix::wintest
