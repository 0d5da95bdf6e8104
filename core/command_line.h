// Windows command lines, written so that CommandLineToArgvW gives back the
// same arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drovanix {

std::string quoteArgument(std::string_view argument);

// Splits a command line as CommandLineToArgvW does (the program name by its
// own rule, then the arguments).
std::vector<std::string> parseCommandLine(std::string_view commandLine);

// `program` as given, then each argument quoted, separated by single spaces.
std::string buildCommandLine(std::string_view program, std::span<const std::string> arguments);

}  // namespace drovanix
