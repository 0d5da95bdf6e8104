// Service control through the real Windows adapter: command lines that reach
// a child exactly as built, and stopping a real service of the test
// platform's service manager on a real clock.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/service_control.h"
#include "tests/windows/argv_echo_run.h"
#include "tests/windows/installed_service.h"
#include "tests/windows/scratch_directory.h"
#include "tests/windows/wide_text.h"
#include "windows/windows_platform.h"

namespace drovanix::wintest {
namespace {

// The program name as the command line spells it, apart from the path the
// child is started from.
constexpr char echoProgramName[] = "argv-echo.exe";

// What argv-echo receives when started with the command line that
// buildCommandLine makes of `arguments`.
Echo echoThroughChild(const std::vector<std::string>& arguments) {
  return echoCommandLine(buildCommandLine(echoProgramName, arguments));
}

struct QuotedArgument {
  const char* label;
  std::string text;
};

void PrintTo(const QuotedArgument& argument, std::ostream* out) { *out << argument.label; }

const std::vector<QuotedArgument> quotedArguments = {
    {"Empty", ""},
    {"Plain", "stop"},
    {"Spaces", "DrovanixDesk Credentials"},
    {"Tab", "before\tafter"},
    {"Quotes", "say \"hi\" twice\"\""},
    {"BackslashesAlone", "C:\\Program Files\\dir\\"},
    {"BackslashesBeforeQuote", "a\\\\\"b"},
    {"BackslashesBeforeQuoteWithSpace", "a b\\\\\"c"},
    {"BackslashesAtTheEndWithSpace", "C:\\Program Files\\\\"},
    {"OnlyAQuote", "\""},
    {"QuotedProgramAndFlag", "\"C:\\Program Files\\x.exe\" --credentials"},
    {"NonAscii", "Grüße \xE2\x82\xAC"},
};

class QuotingRoundTrip : public testing::TestWithParam<QuotedArgument> {};

TEST_P(QuotingRoundTrip, TheChildReceivesTheArgumentUnchanged) {
  const std::vector<std::string> arguments = {GetParam().text};

  const Echo echo = echoThroughChild(arguments);

  EXPECT_EQ(echo.rawCommandLine, buildCommandLine(echoProgramName, arguments));
  EXPECT_EQ(echo.arguments, (std::vector<std::string>{echoProgramName, GetParam().text}));
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuotingRoundTrip, testing::ValuesIn(quotedArguments),
                         [](const testing::TestParamInfo<QuotedArgument>& parameter) {
                           return std::string(parameter.param.label);
                         });

TEST(QuotingRoundTripAll, ArgumentsSideBySideKeepTheirBoundaries) {
  std::vector<std::string> arguments;
  for (const QuotedArgument& argument : quotedArguments) arguments.push_back(argument.text);

  const Echo echo = echoThroughChild(arguments);

  std::vector<std::string> expected = {echoProgramName};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(echo.arguments, expected);
}

class StopBootstrapService : public testing::Test {
 protected:
  ScratchDirectory scratch_;
  windows::WindowsPlatform adapter_;
  Platform platform_ = adapter_.platform();
};

TEST_F(StopBootstrapService, ServiceThatIsNotInstalledCountsAsStopped) {
  const Error error = stopBootstrapService(platform_, "DrovanixWinTestNeverInstalled");

  EXPECT_FALSE(error) << error.text();
}

TEST_F(StopBootstrapService, StoppedServiceSucceedsAtOnceAndStaysStopped) {
  InstalledService service(scratch_.path(), L"DrovanixWinTestStopped");
  const auto started = std::chrono::steady_clock::now();

  const Error error = stopBootstrapService(platform_, narrow(service.name()));

  EXPECT_FALSE(error) << error.text();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(service.state(), std::optional<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(fileExists(service.program() + L".log")) << "the service was started";
}

struct StopDelay {
  const char* label;
  std::chrono::milliseconds delay;
};

void PrintTo(const StopDelay& stopDelay, std::ostream* out) { *out << stopDelay.label; }

class StopBootstrapServiceRunning : public StopBootstrapService,
                                    public testing::WithParamInterface<StopDelay> {};

// The wait ends at the first poll after the service reports STOPPED: not
// before the service's own delay, and within a poll interval of it plus
// what Wine's service manager adds.
TEST_P(StopBootstrapServiceRunning, WaitsUntilTheServiceHasStopped) {
  InstalledService service(scratch_.path(), L"DrovanixWinTestRunning");
  service.setStopDelay(GetParam().delay);
  ASSERT_TRUE(service.start());
  const auto started = std::chrono::steady_clock::now();

  const Error error = stopBootstrapService(platform_, narrow(service.name()));

  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(error) << error.text();
  EXPECT_EQ(service.state(), std::optional<DWORD>(SERVICE_STOPPED));
  EXPECT_GE(elapsed, GetParam().delay);
  EXPECT_LT(elapsed, GetParam().delay + serviceStopPoll + std::chrono::milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Delays, StopBootstrapServiceRunning,
                         testing::Values(StopDelay{"Prompt", std::chrono::milliseconds(0)},
                                         StopDelay{"TwoSeconds", std::chrono::milliseconds(2000)}),
                         [](const testing::TestParamInfo<StopDelay>& parameter) {
                           return std::string(parameter.param.label);
                         });

}  // namespace
}  // namespace drovanix::wintest
