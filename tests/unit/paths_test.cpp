#include "core/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace drovanix {
namespace {

struct JoinCase {
  std::string name;
  std::string directory;
  std::string element;
  std::string joined;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, JoinsWithOneBackslashAndCleans) {
  EXPECT_EQ(joinPath(GetParam().directory, GetParam().element), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinPathTest,
    ::testing::Values(
        JoinCase{"Plain", "C:\\ProgramData", "DrovanixDesk", "C:\\ProgramData\\DrovanixDesk"},
        JoinCase{"TrailingSeparator", "C:\\Users\\me\\Temp\\", "log.txt", "C:\\Users\\me\\Temp\\log.txt"},
        JoinCase{"DriveRoot", "C:\\", "x", "C:\\x"},
        JoinCase{"BareDriveStaysRelative", "C:", "x", "C:x"},
        JoinCase{"NameWithFolders", "C:\\a", "b\\c", "C:\\a\\b\\c"},
        JoinCase{"DoubledSeparators", "C:\\\\a\\\\", "\\\\b", "C:\\a\\b"},
        JoinCase{"ForwardSlashes", "C:/a/b", "c/d", "C:\\a\\b\\c\\d"},
        JoinCase{"DotElements", "C:\\a\\.", ".\\b\\.", "C:\\a\\b"},
        JoinCase{"DotDotClimbs", "C:\\a\\b", "..\\c", "C:\\a\\c"},
        JoinCase{"DotDotStopsAtTheRoot", "C:\\a", "..\\..\\..\\c", "C:\\c"},
        JoinCase{"RelativeKeepsLeadingDotDot", "..\\a", "..\\..\\b", "..\\..\\b"},
        JoinCase{"UncShareKept", "\\\\server\\share", "dir", "\\\\server\\share\\dir"},
        JoinCase{"UncDotDotStopsAtTheShare", "\\\\server\\share\\a", "..\\..\\b",
                 "\\\\server\\share\\b"},
        JoinCase{"LongPathPrefixKept", "\\\\?\\C:\\a", "b", "\\\\?\\C:\\a\\b"},
        JoinCase{"EmptyDirectory", "", "a\\.\\b", "a\\b"},
        JoinCase{"EmptyName", "C:\\a\\", "", "C:\\a"},
        JoinCase{"BothEmpty", "", "", ""},
        JoinCase{"EverythingCancels", "a", "..", "."}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace drovanix
