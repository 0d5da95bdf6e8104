#include "core/elevation_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using testing::FakePlatform;
using Arguments = std::vector<std::string>;

const std::string program = "C:\\Apps\\drovanix-quick-support.exe";
const std::string relaunch = "runas " + program + " --managed-elevated";

class ElevationGateTest : public ::testing::Test {
 protected:
  // Runs the gate with the given rights and process arguments (program name
  // first).
  std::optional<Error> gate(bool admin, Arguments arguments) {
    fake.elevation.admin = admin;
    fake.elevation.commandLineArguments = std::move(arguments);
    return passElevationGate(fake.platform());
  }

  Arguments relaunches() const { return testing::eventsOf(fake.events, {"runas"}); }

  FakePlatform fake;
};

TEST_F(ElevationGateTest, ElevatedProcessPassesWhetherOrNotTheFlagIsThere) {
  for (const Arguments& arguments : {Arguments{program}, Arguments{program, "--managed-elevated"}}) {
    EXPECT_FALSE(gate(true, arguments).has_value()) << arguments.size();
  }
  EXPECT_TRUE(relaunches().empty());
}

TEST_F(ElevationGateTest, FlagAnywhereAfterTheProgramNameStopsWithoutPrompt) {
  const Arguments cases[] = {
      {program, "--managed-elevated"},
      {program, "a", "b", "--managed-elevated", "c"},
      {program, "a", "b", "c", "--managed-elevated"},
  };
  for (const Arguments& arguments : cases) {
    std::optional<Error> result = gate(false, arguments);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text(), "Windows elevation was not granted") << arguments.size();
  }
  EXPECT_TRUE(relaunches().empty());
}

TEST_F(ElevationGateTest, FlagLookalikesAndTheProgramNameAskForElevation) {
  const Arguments cases[] = {
      {program},
      {"--managed-elevated"},
      {program, "--Managed-Elevated"},
      {program, "--MANAGED-ELEVATED"},
      {program, "--managed-elevated=1"},
      {program, "-managed-elevated"},
      {program, " --managed-elevated"},
      {program, "--managed-elevated "},
      {program, "--managed-elevate"},
      {program, ""},
  };
  for (const Arguments& arguments : cases) {
    fake.events.clear();
    std::optional<Error> result = gate(false, arguments);
    ASSERT_TRUE(result.has_value()) << arguments.back();
    EXPECT_FALSE(result->failed()) << arguments.back();
    EXPECT_EQ(relaunches(), Arguments{relaunch}) << arguments.back();
  }
}

TEST_F(ElevationGateTest, RelaunchPassesTheFlagAloneNotTheOriginalArguments) {
  std::optional<Error> result = gate(false, {program, "--other", "C:\\some file.txt"});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->failed());
  EXPECT_EQ(relaunches(), Arguments{relaunch});
}

TEST_F(ElevationGateTest, ShellExecuteResultAbove32IsSuccessOtherwiseTheSystemMessage) {
  struct Case {
    std::uint64_t result;
    std::uint32_t lastError;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {0, 0, "request Windows elevation (ShellExecute code 0): The operation completed successfully."},
      {2, 2, "request Windows elevation (ShellExecute code 2): The system cannot find the file specified."},
      {5, 1223, "request Windows elevation (ShellExecute code 5): The operation was canceled by the user."},
      {32, 1223, "request Windows elevation (ShellExecute code 32): The operation was canceled by the user."},
      {33, 0, ""},
      {42, 1223, ""},
      {0xFFFFFFFF80000000ull, 0, ""},
  };
  for (const Case& c : cases) {
    fake.elevation.shellExecute = {c.result, c.lastError};
    std::optional<Error> result = gate(false, {program});
    ASSERT_TRUE(result.has_value()) << c.result;
    EXPECT_EQ(result->failed(), !c.error.empty()) << c.result;
    EXPECT_EQ(result->text(), c.error) << c.result;
  }
}

TEST_F(ElevationGateTest, ExecutablePathFailureIsReturnedUnchanged) {
  const Error pathError("GetModuleFileName: The filename or extension is too long.");
  fake.files.fault = [&](const std::string& operation, const std::string&) {
    return operation == "executable" ? pathError : Error();
  };
  std::optional<Error> result = gate(false, {program});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text(), pathError.text());
  EXPECT_TRUE(relaunches().empty());
}

TEST_F(ElevationGateTest, RestartElevatedPassesItsArgumentAsTheWholeParameterText) {
  EXPECT_FALSE(restartElevated(fake.platform(), "two words").failed());
  EXPECT_EQ(relaunches(), Arguments{"runas " + program + " two words"});
}

}  // namespace
}  // namespace drovanix
