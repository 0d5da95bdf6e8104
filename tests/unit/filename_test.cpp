#include "core/filename.h"

#include <gtest/gtest.h>

#include <string>

namespace drovanix {
namespace {

struct FilenameCase {
  std::string name;
  std::string filename;
  bool quickSupport;
  bool valid;
};

class FilenameTest : public ::testing::TestWithParam<FilenameCase> {};

TEST_P(FilenameTest, ChecksBareNamePrefixAndExtension) {
  const FilenameCase& c = GetParam();
  Error error = validateFilename(c.filename, c.quickSupport);
  if (c.valid) {
    EXPECT_FALSE(error) << error.text();
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error.text(), "configured RustDesk filename is invalid");
  }
}

const std::string quick = "rustdesk-qs-licensed-host=id.example,key=abc.exe";
const std::string managed = "rustdesk-licensed-host=id.example,key=abc.exe";

INSTANTIATE_TEST_SUITE_P(
    Cases, FilenameTest,
    ::testing::Values(
        FilenameCase{"QuickSupportName", quick, true, true},
        FilenameCase{"ShortestQuickSupportName", "rustdesk-qs-licensed-.exe", true, true},
        FilenameCase{"ManagedName", managed, false, true},
        FilenameCase{"QuickSupportInCapitals", "RUSTDESK-QS-LICENSED-ABC.EXE", true, true},
        FilenameCase{"ManagedInMixedCase", "RustDesk-Licensed-abc.Exe", false, true},
        // The simple lower-case mapping takes the Kelvin sign to "k".
        FilenameCase{"KelvinSignLowersToK", "rustdes\xE2\x84\xAA-qs-licensed-a.exe", true, true},
        FilenameCase{"InvalidUtf8InTheMiddle", "rustdesk-qs-licensed-\xFF.exe", true, true},
        FilenameCase{"ManagedPrefixForQuickSupport", managed, true, false},
        FilenameCase{"QuickSupportPrefixForManaged", quick, false, false},
        FilenameCase{"Empty", "", true, false},
        FilenameCase{"PrefixOnly", "rustdesk-qs-licensed-", true, false},
        FilenameCase{"OtherExtension", "rustdesk-qs-licensed-a.exe.txt", true, false},
        FilenameCase{"NoPrefix", "rustdesk.exe", true, false},
        FilenameCase{"LeadingSpace", " " + quick, true, false},
        FilenameCase{"TrailingSpace", quick + " ", true, false},
        FilenameCase{"TrailingNul", quick + std::string(1, '\0'), true, false},
        FilenameCase{"TrailingBackslash", quick + "\\", true, false},
        FilenameCase{"FolderWithBackslash", "tools\\" + quick, true, false},
        FilenameCase{"FolderWithSlash", "tools/" + quick, true, false},
        FilenameCase{"ParentFolder", "..\\" + quick, true, false},
        FilenameCase{"AbsolutePath", "C:\\Temp\\" + quick, true, false},
        FilenameCase{"DriveRelative", "C:" + quick, true, false},
        FilenameCase{"UncPath", "\\\\server\\share\\" + quick, true, false}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace drovanix
