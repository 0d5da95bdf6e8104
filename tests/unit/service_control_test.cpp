#include "core/service_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using namespace std::chrono_literals;
using testing::eventsOf;
using testing::FakePlatform;
using testing::FakeServiceState;
using testing::ToolCall;
using Events = std::vector<std::string>;

const std::string helper = "DrovanixDeskCredentials";

Error denied(const std::string& operation) { return Error(operation + ": Access is denied."); }

class StopServiceTest : public ::testing::Test {
 protected:
  FakeServiceState& install(std::optional<Clock::Duration> stopsAfter) {
    FakeServiceState& service = fake.services.services[helper];
    service.stopsAfter = stopsAfter;
    return service;
  }
  Error stop() { return stopBootstrapService(fake.platform(), helper); }
  Events stopRequests() const { return eventsOf(fake.events, {"stop"}); }
  Events closes() const { return eventsOf(fake.events, {"close-service", "close-manager"}); }

  FakePlatform fake;
};

TEST_F(StopServiceTest, ServiceThatIsNotInstalledCountsAsStoppedWithoutAStatusRead) {
  EXPECT_FALSE(stop().failed());
  EXPECT_EQ(fake.events, (Events{"open-manager", "open-service " + helper, "close-manager"}));
  EXPECT_EQ(fake.services.openHandles, 0);
}

TEST_F(StopServiceTest, StoppedServiceGetsNoStopControl) {
  install(std::nullopt).state = serviceStopped;
  EXPECT_FALSE(stop().failed());
  EXPECT_TRUE(stopRequests().empty());
  EXPECT_TRUE(fake.clock.sleeps.empty());
  EXPECT_EQ(closes(), (Events{"close-service " + helper, "close-manager"}));
}

// Polls every 250 ms from the stop request: success comes at the first poll
// at or after the moment the service reports stopped, and only while that
// poll is still before the 30 s deadline.
TEST_F(StopServiceTest, WaitEndsAtTheFirstPollAfterTheServiceStoppedOrAtTheDeadline) {
  struct Case {
    std::optional<Clock::Duration> stopsAfter;
    const char* error;  // empty: success
    Clock::Duration elapsed;
  };
  const Case cases[] = {
      {0ms, "", 0ms},
      {2s, "", 2s},
      {2100ms, "", 2250ms},
      {29750ms, "", 29750ms},
      {29900ms, "existing helper service did not stop", 30s},
      {std::nullopt, "existing helper service did not stop", 30s},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    f.services.services[helper].stopsAfter = c.stopsAfter;
    Error result = stopBootstrapService(f.platform(), helper);
    const auto label = c.stopsAfter ? std::to_string(c.stopsAfter->count()) : "never";
    EXPECT_EQ(result.text(), c.error) << label;
    EXPECT_EQ(f.clock.elapsed(), c.elapsed) << label;
    EXPECT_EQ(f.clock.sleeps, std::vector<Clock::Duration>(f.clock.sleeps.size(), 250ms)) << label;
    EXPECT_EQ(eventsOf(f.events, {"stop"}), Events{"stop " + helper}) << label;
    EXPECT_EQ(f.services.openHandles, 0) << label;
  }
}

TEST_F(StopServiceTest, ServiceThatNeverStopsIsPolledUntilTheDeadlineAndLeftAlone) {
  FakeServiceState& service = install(std::nullopt);
  EXPECT_EQ(stop().text(), "existing helper service did not stop");
  // The first read decides on the stop request; then one poll at every
  // 250 ms from 0 to 29.75 s.
  EXPECT_EQ(service.queries, 1 + 120);
  EXPECT_EQ(stopRequests().size(), 1u);
  EXPECT_EQ(service.state, serviceRunning);
}

TEST_F(StopServiceTest, FailedStatusReadsWhileWaitingCountAsNotStopped) {
  install(500ms);
  fake.services.fault = [&](const std::string& operation, const std::string&) {
    bool waiting = fake.services.services[helper].queries > 1;
    return operation == "query" && waiting && fake.clock.elapsed() < 1s ? denied("query") : Error();
  };
  EXPECT_FALSE(stop().failed());
  EXPECT_EQ(fake.clock.elapsed(), 1s);
}

TEST_F(StopServiceTest, FailedStatusReadsToTheEndGiveTheTimeoutNotAQueryError) {
  install(0ms);
  fake.services.fault = [&](const std::string& operation, const std::string&) {
    bool waiting = fake.services.services[helper].queries > 1;
    return operation == "query" && waiting ? denied("query") : Error();
  };
  EXPECT_EQ(stop().text(), "existing helper service did not stop");
  EXPECT_EQ(fake.clock.elapsed(), 30s);
}

TEST_F(StopServiceTest, EachFailureEndsAtOnceWithItsTextAndClosesWhatWasOpened) {
  struct Case {
    const char* operation;
    const char* error;
    Events closes;
  };
  const Case cases[] = {
      {"open-manager", "could not inspect existing helper services", {}},
      {"open-service", "could not open existing helper service", {"close-manager"}},
      {"query", "could not query existing helper service", {"close-service " + helper, "close-manager"}},
      {"stop", "could not stop existing helper service", {"close-service " + helper, "close-manager"}},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    f.services.services[helper];
    f.services.fault = [&](const std::string& operation, const std::string&) {
      return operation == c.operation ? denied(operation) : Error();
    };
    EXPECT_EQ(stopBootstrapService(f.platform(), helper).text(), c.error) << c.operation;
    EXPECT_TRUE(f.clock.sleeps.empty()) << c.operation;
    EXPECT_EQ(eventsOf(f.events, {"close-service", "close-manager"}), c.closes) << c.operation;
    EXPECT_EQ(f.services.openHandles, 0) << c.operation;
  }
}

TEST_F(StopServiceTest, HandlesAreHeldThroughTheWaitAndClosedServiceFirst) {
  install(1s);
  int handlesWhilePolling = -1;
  fake.services.fault = [&](const std::string& operation, const std::string&) {
    if (operation == "query") handlesWhilePolling = fake.services.openHandles;
    return Error();
  };
  EXPECT_FALSE(stop().failed());
  EXPECT_EQ(handlesWhilePolling, 2);
  EXPECT_EQ(closes(), (Events{"close-service " + helper, "close-manager"}));
}

// ------------------------------------------------------------------ writes

class WriteRetriesTest : public ::testing::Test {
 protected:
  const std::string path = "C:\\ProgramData\\drovanix-credential-service.exe";
  const Bytes program = "MZ new helper";

  // Fails the replacement of the program at `path`, which a running service
  // holds, while `failing` says so, with a text that names the attempt.
  void failWhile(const std::function<bool()>& failing) {
    fake.files.fault = [this, failing](const std::string& operation, const std::string& at) {
      if (operation != "replace" || at != path || !failing()) return Error();
      ++failures;
      return Error("replace " + at + ": Access is denied. (attempt " + std::to_string(failures) +
                   ")");
    };
  }
  Error write(Clock::Duration timeout) {
    return writeFileWithRetries(fake.platform(), path, program, programFileMode, timeout);
  }
  std::size_t attempts() const { return eventsOf(fake.events, {"replace"}).size(); }
  // Each attempt writes a new file beside the program; none is left behind.
  bool temporaryLeft() const {
    for (const std::string& at : fake.files.pathsUnder("C:\\ProgramData")) {
      if (at.find(".new") != std::string::npos) return true;
    }
    return false;
  }

  FakePlatform fake;
  int failures = 0;
};

TEST_F(WriteRetriesTest, FirstAttemptThatSucceedsReturnsWithoutSleeping) {
  EXPECT_FALSE(write(programWriteTimeout).failed());
  EXPECT_EQ(fake.files.find(path)->content, program);
  EXPECT_EQ(fake.files.find(path)->mode, programFileMode);
  EXPECT_TRUE(fake.clock.sleeps.empty());
}

TEST_F(WriteRetriesTest, WriteThatStartsWorkingAfter3SecondsSucceedsOnTheNextAttempt) {
  failWhile([this] { return fake.clock.elapsed() < 3s; });
  EXPECT_FALSE(write(programWriteTimeout).failed());
  EXPECT_GE(fake.clock.elapsed(), 3s);
  EXPECT_LE(fake.clock.elapsed(), 3500ms);
  EXPECT_EQ(attempts(), 7u);
  EXPECT_EQ(fake.clock.sleeps, std::vector<Clock::Duration>(6, 500ms));
  EXPECT_EQ(fake.files.find(path)->content, program);
  EXPECT_FALSE(temporaryLeft());
}

// The deadline is only looked at after a failed attempt, and it must have
// passed, so the last attempt comes one pause after the deadline.
TEST_F(WriteRetriesTest, WriteThatNeverSucceedsReturnsTheErrorOfTheFirstAttemptAfterTheDeadline) {
  struct Case {
    Clock::Duration timeout;
    int attempts;
  };
  const Case cases[] = {{0s, 2}, {1s, 4}, {1200ms, 4}, {programWriteTimeout, 62}};
  for (const Case& c : cases) {
    FakePlatform f;
    int made = 0;
    f.files.addFile(path, "MZ old helper");
    f.files.fault = [&](const std::string& operation, const std::string& at) {
      if (operation != "replace") return Error();
      return Error("replace " + at + ": Access is denied. (attempt " + std::to_string(++made) + ")");
    };
    Error result = writeFileWithRetries(f.platform(), path, program, programFileMode, c.timeout);
    EXPECT_EQ(result.text(),
              "replace " + path + ": Access is denied. (attempt " + std::to_string(c.attempts) + ")")
        << c.timeout.count();
    EXPECT_EQ(f.files.find(path)->content, "MZ old helper") << c.timeout.count();
    EXPECT_EQ(f.files.pathsUnder("C:\\ProgramData"),
              (std::vector<std::string>{"C:\\ProgramData", path}))
        << c.timeout.count();
    EXPECT_EQ(made, c.attempts) << c.timeout.count();
    EXPECT_GT(f.clock.elapsed(), c.timeout) << c.timeout.count();
    EXPECT_LE(f.clock.elapsed(), c.timeout + 500ms) << c.timeout.count();
  }
}

// ------------------------------------------------------------------- tools

class RunToolTest : public ::testing::Test {
 protected:
  void exitWith(std::uint32_t code, const Bytes& output) {
    fake.processes.onTool = [=](const ToolCall&) { return CapturedRun{output, code}; };
  }

  FakePlatform fake;
};

TEST_F(RunToolTest, ExitStatusDecidesTheErrorAndTheOutputIsAlwaysReturned) {
  struct Case {
    std::uint32_t code;
    const char* error;
  };
  const Case cases[] = {
      {0, ""},
      {1, "exit status 1"},
      {1060, "exit status 1060"},
      {65535, "exit status 65535"},
      {65536, "exit status 0x10000"},
      {0xC0000005, "exit status 0xc0000005"},
  };
  for (const Case& c : cases) {
    const Bytes output = "[SC] OpenService FAILED 1060:\r\n\r\n\xFF raw";
    exitWith(c.code, output);
    ToolRun run = runTool(fake.platform(), "sc.exe", {"query", helper});
    EXPECT_EQ(run.error.text(), c.error) << c.code;
    EXPECT_EQ(run.error.failed(), c.code != 0) << c.code;
    EXPECT_EQ(run.output, output) << c.code;
  }
}

TEST_F(RunToolTest, ToolGetsTheQuotedCommandLineFromTheSystemDirectory) {
  const std::vector<std::string> arguments = {
      "create", helper, "binPath=",
      "\"C:\\ProgramData\\DrovanixDeskCredentials\\drovanix-credential-service.exe\" --credentials",
      "DisplayName=", "DrovanixDesk Credentials", "start=", "auto"};
  ASSERT_FALSE(runTool(fake.platform(), "sc.exe", arguments).error.failed());
  ASSERT_EQ(fake.processes.toolRuns.size(), 1u);
  const ToolCall& call = fake.processes.toolRuns[0];
  EXPECT_EQ(call.program, "C:\\Windows\\system32\\sc.exe");
  EXPECT_EQ(call.commandLine,
            "sc.exe create DrovanixDeskCredentials binPath= "
            "\"\\\"C:\\ProgramData\\DrovanixDeskCredentials\\drovanix-credential-service.exe\\\" "
            "--credentials\" DisplayName= \"DrovanixDesk Credentials\" start= auto");
  std::vector<std::string> expected = {"sc.exe"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(call.arguments, expected);
}

TEST_F(RunToolTest, MissingToolIsReportedAsNotFoundThroughPath) {
  fake.processes.missingTools = {"icacls.exe"};
  ToolRun run = runTool(fake.platform(), "icacls.exe", {"C:\\ProgramData\\x", "/reset", "/Q"});
  EXPECT_EQ(run.error.text(), "exec: \"icacls.exe\": executable file not found in %PATH%");
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(fake.processes.toolRuns.empty());
}

TEST_F(RunToolTest, ToolThatCannotStartGivesThePlatformErrorAndNoOutput) {
  const Error startError("CreateProcess C:\\Windows\\system32\\sc.exe: Access is denied.");
  fake.processes.onTool = [&](const ToolCall&) { return CapturedRun{"stray", startError}; };
  ToolRun run = runTool(fake.platform(), "sc.exe", {"start", helper});
  EXPECT_EQ(run.error.text(), startError.text());
  EXPECT_EQ(run.output, "");
}

// -------------------------------------------------------------- registration

TEST(RegisterServiceTest, ConfigRunsWithTheSameArgumentsOnlyWhenCreateFails) {
  struct Case {
    const char* name = nullptr;
    std::uint32_t createExit = 0;
    std::optional<std::uint32_t> configExit;  // nullopt: must not run
    bool succeeded = false;
  };
  const Case cases[] = {
      {"new service", 0, std::nullopt, true},
      {"existing service", 1073, 0, true},
      {"both fail", 1, 1060, false},
  };
  const std::vector<std::string> settings = {"DrovanixDeskEnrollment", "start=", "auto"};
  for (const Case& c : cases) {
    FakePlatform f;
    f.processes.onTool = [&](const ToolCall& call) {
      bool create = call.arguments.at(1) == "create";
      return CapturedRun{call.arguments.at(1) + " output",
                         create ? c.createExit : c.configExit.value_or(0)};
    };
    Registration registration = registerService(f.platform(), settings);

    EXPECT_EQ(registration.succeeded(), c.succeeded) << c.name;
    EXPECT_EQ(registration.create.output, "create output") << c.name;
    EXPECT_EQ(registration.create.error.failed(), c.createExit != 0) << c.name;
    Events expected = {"tool create DrovanixDeskEnrollment start= auto"};
    if (c.configExit) {
      expected.push_back("tool config DrovanixDeskEnrollment start= auto");
      ASSERT_TRUE(registration.config.has_value()) << c.name;
      EXPECT_EQ(registration.config->output, "config output") << c.name;
      EXPECT_EQ(registration.config->error.failed(), *c.configExit != 0) << c.name;
    } else {
      EXPECT_FALSE(registration.config.has_value()) << c.name;
    }
    EXPECT_EQ(eventsOf(f.events, {"tool"}), expected) << c.name;
  }
}

}  // namespace
}  // namespace drovanix
