// drovanix-configure: writes configured copies of the launcher.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "configure/tool.h"

namespace {

// The tool reports its errors as values; an exception that still escapes
// (memory running out where nothing expects it) ends the run with one line
// rather than the runtime's abort.
int runReportingExceptions(const std::vector<std::string>& arguments) {
  try {
    return drovanix::configure::runConfigureTool(arguments, std::cin, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "drovanix-configure: not enough memory\n";
  } catch (const std::exception& exception) {
    std::cerr << "drovanix-configure: " << exception.what() << "\n";
  }
  return drovanix::configure::exitFailure;
}

}  // namespace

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
  return runReportingExceptions(arguments);
}

#else

int main(int argc, char** argv) {
  return runReportingExceptions(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
