// Reading back the logs the stand-ins write: one line per run or start,
// fields separated by tabs.
#pragma once

#include <string>
#include <vector>

namespace drovanix::wintest {

// The pieces of `text` between the separators (one more than there are
// separators).
std::vector<std::string> splitOn(const std::string& text, char separator);

// The complete lines of `text`, without their line ends; text after the last
// line end is a line still being written and is left out.
std::vector<std::string> lines(const std::string& text);

// The lines of a log file; none when the file does not exist.
std::vector<std::string> logLines(const std::wstring& logFile);

// One run of a stand-in tool ("sc.exe", "icacls.exe") as its log records it.
struct ToolRun {
  std::string commandLine;             // as the tool received it
  std::vector<std::string> arguments;  // after the program name
};

std::vector<ToolRun> toolRuns(const std::wstring& logFile);

// The arguments of each run.
std::vector<std::vector<std::string>> toolArguments(const std::wstring& logFile);

// The verb and service of each "sc.exe" run, e.g. "start DrovanixDeskUpdater".
std::vector<std::string> scVerbs(const std::wstring& logFile);

}  // namespace drovanix::wintest
