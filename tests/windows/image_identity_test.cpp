// The adapter's check that the launcher's open file is the running image's
// file, on real files: the test program's own file, a hard link to it and
// a byte-identical copy of it, each opened as the launcher opens its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/windows/wide_text.h"
#include "windows/windows_platform.h"

namespace drovanix::wintest {
namespace {

std::wstring ownProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// A second name beside the test program: a hard link reaches the same file
// only on the same volume. Removed when the test ends.
class NameBesideProgram {
 public:
  explicit NameBesideProgram(const wchar_t* suffix)
      : path_(ownProgram() + L"." + std::to_wstring(GetCurrentProcessId()) + suffix) {}
  NameBesideProgram(const NameBesideProgram&) = delete;
  NameBesideProgram& operator=(const NameBesideProgram&) = delete;
  ~NameBesideProgram() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

Result<bool> isRunningImage(windows::WindowsPlatform& adapter, const std::wstring& path) {
  Result<std::unique_ptr<ImageFile>> file = adapter.platform().files.openImageFile(narrow(path));
  if (!file.ok()) return file.error();
  return file.value()->isRunningImage();
}

TEST(ImageIdentity, OwnFileAndHardLinkAreTheRunningImageACopyIsNot) {
  const std::wstring own = ownProgram();
  NameBesideProgram link(L".link.exe");
  NameBesideProgram copy(L".copy.exe");
  ASSERT_TRUE(CreateHardLinkW(link.path().c_str(), own.c_str(), nullptr)) << GetLastError();
  ASSERT_TRUE(CopyFileW(own.c_str(), copy.path().c_str(), TRUE)) << GetLastError();
  windows::WindowsPlatform adapter;

  struct Case {
    const wchar_t* name;
    std::wstring path;
    bool runningImage;
  };
  const Case cases[] = {
      {L"its own file", own, true},
      {L"a hard link to it", link.path(), true},
      {L"a byte-identical copy", copy.path(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    const Result<bool> same = isRunningImage(adapter, c.path);
    ASSERT_TRUE(same.ok()) << same.error().text();
    EXPECT_EQ(same.value(), c.runningImage);
  }
}

}  // namespace
}  // namespace drovanix::wintest
