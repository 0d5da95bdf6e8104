// Replays the "sc.exe" and "icacls.exe" runs of an installing launcher run,
// as the stand-in tools logged them, to time the tools on their own.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ToolCall {
  std::wstring program;      // the tool in the system directory
  std::wstring commandLine;  // exactly as the launcher passed it
  std::vector<std::wstring> arguments;  // after the program name
};

// One call per line of a log of the stand-in tools: the raw command line,
// then each argument, separated by tabs.
std::vector<ToolCall> readToolLog(const std::wstring& path);

struct Replay {
  double milliseconds = 0;  // the tool runs' times added up
  unsigned failures = 0;    // runs that did not start or ended non-zero
                            // (bar "create" of a registered service)
};

// Runs the calls in order. Between its tool runs the launcher itself stops
// the services it is about to start (through the service manager, or by
// waiting until the program file is released); the replay does the same,
// untimed, so that every tool run meets the service in the state it met
// during the launcher's run.
Replay replayTools(const std::vector<ToolCall>& calls);

}  // namespace bench
