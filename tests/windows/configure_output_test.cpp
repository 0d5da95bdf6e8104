// The configure tool's Windows build on a real file system: an --output that
// names the input under another spelling is refused by what the file
// system says of the two files, and the input stays as it was; a device or
// a directory at --output is not replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configure/tool.h"
#include "core/launcher_config.h"
#include "tests/windows/scratch_directory.h"
#include "tests/windows/test_programs.h"
#include "tests/windows/wide_text.h"

namespace drovanix::wintest {
namespace {

const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";

// Where Wine keeps `path` on the Unix side, through the kernel32 export
// that only Wine has; empty elsewhere.
std::string unixPathUnderWine(const std::wstring& path) {
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return {};
  char* unixPath = unixFileName(path.c_str());
  if (unixPath == nullptr) return {};
  std::string result(unixPath);
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

class ConfigureOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_ = readWholeFile(launcherProgram());
    ASSERT_FALSE(launcher_.empty());
    ASSERT_TRUE(writeWholeFile(inputPath(), launcher_));
  }

  std::wstring inputPath() const { return scratch_.path() + L"\\in.exe"; }
  std::string input() const { return narrow(inputPath()); }

  Error configure(const std::string& output) const {
    configure::WriteRequest request;
    request.input = input();
    request.output = output;
    request.config.mode = modeQuickSupport;
    request.config.filename = quickName;
    return configure::writeConfiguredCopy(request);
  }

  ScratchDirectory scratch_;
  std::string launcher_;
};

// Each spelling reached the input itself before the tool compared file
// identities: the path texts differ, the file does not.
TEST_F(ConfigureOutputTest, InputUnderAnotherSpellingIsRefusedAndKept) {
  std::vector<std::string> spellings = {
      "\\\\?\\" + input(),  // the extended-length form
      "\\\\.\\" + input(),  // the device namespace
      input() + ".",        // a trailing dot, which Windows drops
  };
  // Another drive letter for the same directory: Wine's Z: maps the Unix
  // root, under which its C: lies. (On Windows, subst would make one.)
  const std::string unixPath = unixPathUnderWine(inputPath());
  if (!unixPath.empty()) {
    std::string viaRoot = "Z:" + unixPath;
    for (char& c : viaRoot) {
      if (c == '/') c = '\\';
    }
    spellings.push_back(viaRoot);
  }
  ASSERT_EQ(spellings.size(), 4u) << "not under Wine: no second drive letter to the input";
  for (const std::string& output : spellings) {
    SCOPED_TRACE(output);
    Error error = configure(output);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), "--output names the input file; write the copy to another file");
    EXPECT_TRUE(readWholeFile(inputPath()) == launcher_) << "the input was changed";
    EXPECT_EQ(directoryEntries(scratch_.path()), std::vector<std::wstring>{L"in.exe"});
  }
}

// The comparison is not a blanket refusal: another file beside the input is
// written.
TEST_F(ConfigureOutputTest, AnotherFileBesideTheInputIsWritten) {
  Error error = configure(narrow(scratch_.path() + L"\\copy.exe"));
  ASSERT_FALSE(error) << error.text();
  const std::string copy = readWholeFile(scratch_.path() + L"\\copy.exe");
  EXPECT_TRUE(copy.starts_with(launcher_));
  EXPECT_NE(copy.find(quickName, launcher_.size()), std::string::npos);
  EXPECT_TRUE(readWholeFile(inputPath()) == launcher_) << "the input was changed";
}

TEST_F(ConfigureOutputTest, DeviceOrDirectoryAtTheOutputIsRefused) {
  for (const std::string& output : {std::string("NUL"), std::string("\\\\.\\NUL"), narrow(scratch_.path())}) {
    SCOPED_TRACE(output);
    Error error = configure(output);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(),
              "--output " + output + " is not a regular file; only a regular file is replaced");
  }
  EXPECT_EQ(directoryEntries(scratch_.path()), std::vector<std::wstring>{L"in.exe"});
}

}  // namespace
}  // namespace drovanix::wintest
