#include "core/quick_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

namespace drovanix {
namespace {

using testing::EventLog;
using testing::eventsOf;
using testing::FakePlatform;
using testing::ToolCall;

const std::string temp = "C:\\Users\\me\\AppData\\Local\\Temp";
// The fake numbers its temporary directories from 1000.
const std::string runDirectory = temp + "\\drovanix-rustdesk-1000";
const std::string quickName = "rustdesk-qs-licensed-c2V0dGluZ3M.exe";
const std::string program = runDirectory + "\\" + quickName;

// What the client saw of its own file and surroundings while it ran.
struct ClientView {
  std::string workingDirectory;
  std::vector<std::string> arguments;
  Bytes fileContent;
  FileMode fileMode = 0;
};

class QuickSupportTest : public ::testing::Test {
 protected:
  // The client ends with `exitCode` after noting what it found.
  void clientExitsWith(const Result<std::uint32_t>& exitCode) {
    fake.processes.onRun = [this, exitCode](const ToolCall& call, const std::string& directory) {
      client.workingDirectory = directory;
      client.arguments = call.arguments;
      if (const testing::FakeNode* node = fake.files.find(call.program)) {
        client.fileContent = node->content;
        client.fileMode = node->mode;
      }
      return exitCode;
    };
  }

  Error launch(const std::string& name = quickName) {
    return launchPortable(fake.platform(), name);
  }

  FakePlatform fake;
  ClientView client;
};

TEST_F(QuickSupportTest, RunsThePayloadFromItsOwnDirectoryAndRemovesIt) {
  clientExitsWith(0u);
  EXPECT_FALSE(launch());
  EXPECT_EQ(client.workingDirectory, runDirectory);
  EXPECT_EQ(client.arguments, std::vector<std::string>{program});
  EXPECT_EQ(client.fileContent, fake.rustdeskExecutable);
  EXPECT_EQ(client.fileMode, programFileMode);
  EXPECT_EQ(eventsOf(fake.events, {"mkdtemp", "write", "run", "remove-tree"}),
            (EventLog{"mkdtemp " + runDirectory, "write " + program, "run " + program,
                      "remove-tree " + runDirectory}));
  EXPECT_TRUE(fake.files.pathsUnder(runDirectory).empty());
}

TEST_F(QuickSupportTest, WhatTheClientLeavesBehindIsRemovedToo) {
  fake.processes.onRun = [this](const ToolCall&, const std::string& directory) {
    fake.files.addDirectory(directory + "\\logs");
    fake.files.addFile(directory + "\\logs\\client.log", "log");
    return Result<std::uint32_t>(0u);
  };
  EXPECT_FALSE(launch());
  EXPECT_TRUE(fake.files.pathsUnder(runDirectory).empty());
}

TEST_F(QuickSupportTest, CommandLineQuotesAPathWithSpaces) {
  fake.files.temp = "C:\\Users\\Jane Doe\\AppData\\Local\\Temp\\";
  fake.files.addDirectory("C:\\Users\\Jane Doe\\AppData\\Local\\Temp");
  clientExitsWith(0u);
  EXPECT_FALSE(launch());
  const std::string spaced = "C:\\Users\\Jane Doe\\AppData\\Local\\Temp\\drovanix-rustdesk-1000";
  EXPECT_EQ(client.arguments, std::vector<std::string>{spaced + "\\" + quickName});
  EXPECT_EQ(client.workingDirectory, spaced);
}

TEST_F(QuickSupportTest, NameIsUsedExactlyAsConfigured) {
  for (const std::string& name :
       {std::string("RUSTDESK-QS-LICENSED-ABC.EXE"),
        "rustdesk-qs-licensed-" + std::string(175, 'x') + ".exe"}) {
    SCOPED_TRACE(name.size());
    FakePlatform local;
    std::vector<std::string> started;
    local.processes.onRun = [&](const ToolCall& call, const std::string&) {
      started = call.arguments;
      EXPECT_TRUE(local.files.exists(call.program));
      return Result<std::uint32_t>(0u);
    };
    EXPECT_FALSE(launchPortable(local.platform(), name));
    ASSERT_EQ(local.processes.runs.size(), 1u);
    EXPECT_EQ(local.processes.runs[0].program, runDirectory + "\\" + name);
    EXPECT_EQ(started, std::vector<std::string>{runDirectory + "\\" + name});
  }
}

struct ExitCase {
  std::string name;
  std::uint32_t exitCode;
  std::string error;
};

class QuickSupportExitTest : public QuickSupportTest,
                             public ::testing::WithParamInterface<ExitCase> {};

TEST_P(QuickSupportExitTest, NonZeroStatusFailsAndStillRemovesTheDirectory) {
  clientExitsWith(GetParam().exitCode);
  Error error = launch();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), GetParam().error);
  EXPECT_FALSE(fake.files.exists(runDirectory));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickSupportExitTest,
    ::testing::Values(ExitCase{"One", 1, "start RustDesk: exit status 1"},
                      ExitCase{"LargestDecimal", 65535, "start RustDesk: exit status 65535"},
                      ExitCase{"SmallestHex", 65536, "start RustDesk: exit status 0x10000"},
                      ExitCase{"AccessViolation", 0xC0000005u,
                               "start RustDesk: exit status 0xc0000005"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(QuickSupportTest, StartFailureIsWrappedAndCleanedUp) {
  clientExitsWith(Error("This version of %1 is not compatible with the version of Windows."));
  Error error = launch();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "start RustDesk: This version of %1 is not compatible with the version of Windows.");
  EXPECT_FALSE(fake.files.exists(runDirectory));
}

TEST_F(QuickSupportTest, MissingTemporaryDirectoryFailsBeforeAnythingElse) {
  fake.files.temp = "C:\\Users\\gone\\Temp\\";
  Error error = launch();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "create temporary directory: mkdir C:\\Users\\gone\\Temp\\drovanix-rustdesk-*: "
            "The system cannot find the path specified.");
  EXPECT_TRUE(eventsOf(fake.events, {"write", "run", "remove-tree"}).empty());
  EXPECT_TRUE(fake.processes.runs.empty());
}

TEST_F(QuickSupportTest, FailedExtractionRemovesTheHalfWrittenFile) {
  fake.files.fault = [](const std::string& operation, const std::string& path) {
    return operation == "write" && path == program ? Error("write " + path + ": There is not enough space on the disk.")
                                                   : Error();
  };
  Error error = launch();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(),
            "extract RustDesk: write " + program + ": There is not enough space on the disk.");
  EXPECT_TRUE(fake.processes.runs.empty());
  EXPECT_TRUE(fake.files.pathsUnder(runDirectory).empty());
}

TEST_F(QuickSupportTest, FailedRemovalIsNotReported) {
  fake.files.fault = [](const std::string& operation, const std::string&) {
    return operation == "remove-tree" ? Error("The process cannot access the file.") : Error();
  };
  EXPECT_FALSE(launch());
  EXPECT_EQ(eventsOf(fake.events, {"remove-tree"}), EventLog{"remove-tree " + runDirectory});
}

TEST_F(QuickSupportTest, RemovalFailureDoesNotHideTheClientsError) {
  clientExitsWith(2u);
  fake.files.fault = [](const std::string& operation, const std::string&) {
    return operation == "remove-tree" ? Error("The process cannot access the file.") : Error();
  };
  Error error = launch();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.text(), "start RustDesk: exit status 2");
}

}  // namespace
}  // namespace drovanix
