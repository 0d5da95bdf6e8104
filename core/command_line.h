// Windows command lines, written so that CommandLineToArgvW gives back the
// same arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace drovanix {

std::string quoteArgument(std::string_view argument);

// `program` as given, then each argument quoted, separated by single spaces.
std::string buildCommandLine(std::string_view program, std::span<const std::string> arguments);

}  // namespace drovanix
