#include "tests/windows/argv_echo_run.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/windows/scratch_directory.h"
#include "tests/windows/test_programs.h"
#include "tests/windows/wide_text.h"
#include "windows/windows_platform.h"

namespace drovanix::wintest {

Echo echoCommandLine(const std::string& commandLine) {
  ScratchDirectory scratch;
  const std::wstring log = scratch.path() + L"\\argv.log";
  SetEnvironmentVariableW(L"DROVANIX_ARGV_LOG", log.c_str());
  windows::WindowsPlatform adapter;
  const CapturedRun run = adapter.platform().processes.runCaptured(narrow(argvEchoProgram()), commandLine);
  SetEnvironmentVariableW(L"DROVANIX_ARGV_LOG", nullptr);
  EXPECT_TRUE(run.exitCode.ok()) << run.exitCode.error().text();
  if (run.exitCode.ok()) {
    EXPECT_EQ(run.exitCode.value(), 0u);
  }

  // The log holds NUL-terminated fields: the raw command line, then each argument.
  std::vector<std::string> fields;
  const std::string content = readWholeFile(log);
  std::size_t start = 0;
  for (std::size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(content.substr(start, end - start));
  }
  if (fields.empty()) {
    ADD_FAILURE() << "argv-echo wrote nothing";
    return {};
  }
  return {fields.front(), std::vector<std::string>(fields.begin() + 1, fields.end())};
}

}  // namespace drovanix::wintest
