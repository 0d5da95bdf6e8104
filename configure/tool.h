// drovanix-configure as a whole, apart from how the process gets its
// arguments: runs one command and returns the exit status.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "configure/options.h"
#include "core/error.h"

namespace drovanix::configure {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Checks the configuration, then writes the configured copy of the launcher.
Error writeConfiguredCopy(const WriteRequest& request);

// `arguments` without the program name; a token may come from `in`, results
// go to `out`, errors to `err`.
int runConfigureTool(std::span<const std::string> arguments, std::istream& in, std::ostream& out,
                     std::ostream& err);

}  // namespace drovanix::configure
