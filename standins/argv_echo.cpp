// Writes how its command line arrived, for the quoting round-trip tests, to
// the file named by DROVANIX_ARGV_LOG (replacing it): the raw command line
// and then each element as CommandLineToArgvW splits it (program name
// first), UTF-8, each field ended by a NUL byte, since the arguments under
// test may hold tabs, quotes and line breaks.
#include <windows.h>

#include <string>

#include "standins/log_file.h"
#include "standins/process_facts.h"
#include "standins/wide_text.h"

int wmain() {
  const auto logPath = standin::environmentVariable(L"DROVANIX_ARGV_LOG");
  if (!logPath || logPath->empty()) return 2;
  std::string content = standin::toUtf8(GetCommandLineW()) + '\0';
  for (const std::wstring& argument : standin::commandLineArguments()) {
    content += standin::toUtf8(argument) + '\0';
  }
  return standin::replaceFile(*logPath, content) ? 0 : 1;
}
