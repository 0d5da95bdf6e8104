// The run: read the configuration, dispatch to one mode, log a failure.
#pragma once

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

// Reads the configuration trailer and returns the result of exactly one mode.
Error launchRustDesk(Platform& platform);

// Replaces "rustdesk-drovanix-error.txt" in the temporary directory with the
// error's text and one line feed. Its own failures are ignored.
void writeErrorLog(Platform& platform, const Error& error);

// The whole process: launchRustDesk, then the error log on failure.
void runLauncher(Platform& platform);

}  // namespace drovanix
