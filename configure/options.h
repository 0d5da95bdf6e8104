// The command line of drovanix-configure.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "configure/rustdesk_settings.h"
#include "core/launcher_config.h"
#include "core/result.h"

namespace drovanix::configure {

enum class Action { help, show, write };

// What to write: a copy of `input` at `output` carrying the configuration
// given either as a JSON file or, field by field, in `config` (whose mode is
// "quick-support" for a V1 trailer), signed with the configuration key in
// the PEM file `configKey` when one is named. The RustDesk file name of
// `config` is built from `filenameSettings` when they are given, and its
// token read from `tokenFile` ("-": standard input).
struct WriteRequest {
  std::string input;
  std::string output;
  std::optional<std::string> configFile;
  LauncherConfig config;
  std::optional<RustDeskSettings> filenameSettings;
  std::optional<std::string> tokenFile;
  std::optional<std::string> configKey;
};

struct Command {
  Action action = Action::help;
  std::string showPath;
  bool showAsJson = false;
  WriteRequest write;
};

// Parses the arguments after the program name. Every error is a usage error.
Result<Command> parseArguments(std::span<const std::string> arguments);

std::string usageText();

}  // namespace drovanix::configure
