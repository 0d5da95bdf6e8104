#include "core/elevation_gate.h"

#include <string>
#include <vector>

namespace drovanix {

bool isElevated(Platform& platform) { return platform.elevation.isUserAnAdmin(); }

bool hasArgument(Platform& platform, std::string_view argument) {
  std::vector<std::string> arguments = platform.elevation.arguments();
  // The program name is whatever started us and is never taken as the flag.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == argument) return true;
  }
  return false;
}

Error restartElevated(Platform& platform, std::string_view argument) {
  Result<std::string> executable = platform.files.executablePath();
  if (!executable.ok()) return executable.error();

  // Only the flag is passed on: the elevated process re-reads everything else
  // from its own executable. A text holding a NUL cannot become a UTF-16
  // string; the request is made anyway with a null pointer in its place.
  ShellExecuteOutcome outcome =
      platform.elevation.runAsAdministrator(executable.value(), std::string(argument));
  if (outcome.result > 32) return {};
  return Error("request Windows elevation (ShellExecute code " + std::to_string(outcome.result) +
               "): " + platform.elevation.systemMessage(outcome.lastError));
}

std::optional<Error> passElevationGate(Platform& platform) {
  if (isElevated(platform)) return std::nullopt;
  // Asking again after a re-launch that came back without rights would loop
  // through the consent prompt.
  if (hasArgument(platform, elevationFlag)) return Error("Windows elevation was not granted");
  return restartElevated(platform, elevationFlag);
}

}  // namespace drovanix
