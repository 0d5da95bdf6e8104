// The command line of drovanix-configure.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/launcher_config.h"
#include "core/result.h"

namespace drovanix::configure {

enum class Action { help, show, write };

// What to write: a copy of `input` at `output` carrying the configuration
// given either as a JSON file or, field by field, in `config` (whose mode is
// "quick-support" for a V1 trailer), signed with the configuration key in
// the PEM file `configKey` when one is named.
struct WriteRequest {
  std::string input;
  std::string output;
  std::optional<std::string> configFile;
  LauncherConfig config;
  std::optional<std::string> configKey;
};

struct Command {
  Action action = Action::help;
  std::string showPath;
  WriteRequest write;
};

// Parses the arguments after the program name. Every error is a usage error.
Result<Command> parseArguments(std::span<const std::string> arguments);

std::string usageText();

}  // namespace drovanix::configure
