// drovanix-configure: writes configured copies of the launcher.
#include <iostream>
#include <string>
#include <vector>

#include "configure/tool.h"

#ifdef _WIN32
#include <windows.h>

#include "core/command_line.h"
#include "windows/dll_search.h"
#include "windows/text.h"

// The arguments as UTF-8, whatever the console's code page: the file names
// and values people give may hold any character. CommandLineToArgvW would
// bring shell32, and all it imports, into every run; the core splits by the
// same rules.
int main() {
  drovanix::windows::loadDllsOnlyFromSystemDirectory();
  std::vector<std::string> arguments =
      drovanix::parseCommandLine(drovanix::windows::toUtf8(GetCommandLineW()));
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program name
  return drovanix::configure::runConfigureTool(arguments, std::cout, std::cerr);
}

#else

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return drovanix::configure::runConfigureTool(arguments, std::cout, std::cerr);
}

#endif
