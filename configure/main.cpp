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
#include <shellapi.h>

namespace {

// The arguments as UTF-8, whatever the console's code page: the file names
// and values people give may hold any character.
std::vector<std::string> processArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
    argument.resize(argument.size() - 1);  // the terminating NUL
    arguments.push_back(std::move(argument));
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace

int main() {
  return runReportingExceptions(processArguments());
}

#else

int main(int argc, char** argv) {
  return runReportingExceptions(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
