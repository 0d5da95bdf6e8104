// The command line of drovanix-configure.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/launcher_config.h"
#include "core/result.h"

namespace drovanix::configure {

enum class Action { help, show, write, afterSigning };

// What to write: a copy of `input` at `output` carrying the configuration
// given either as a JSON file or, field by field, in `config` (whose mode is
// "quick-support" for a V1 trailer).
struct WriteRequest {
  std::string input;
  std::string output;
  std::optional<std::string> configFile;
  LauncherConfig config;
};

// A launcher configured first and signed afterwards, and the copy to write
// whose certificate table ends with the configuration signed into it.
struct AfterSigningRequest {
  std::string input;
  std::string output;
};

struct Command {
  Action action = Action::help;
  std::string showPath;
  WriteRequest write;
  AfterSigningRequest afterSigning;
};

// Parses the arguments after the program name. Every error is a usage error.
Result<Command> parseArguments(std::span<const std::string> arguments);

std::string usageText();

}  // namespace drovanix::configure
