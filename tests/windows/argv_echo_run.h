// Runs the argv-echo stand-in with a given command line and reads back how
// the child received it: the raw command line and CommandLineToArgvW's split.
#pragma once

#include <string>
#include <vector>

namespace drovanix::wintest {

struct Echo {
  std::string rawCommandLine;
  std::vector<std::string> arguments;  // program name first
};

// Starts argv-echo through the adapter's Processes::runCaptured with exactly
// `commandLine` (whose program name need not be the program's).
Echo echoCommandLine(const std::string& commandLine);

}  // namespace drovanix::wintest
