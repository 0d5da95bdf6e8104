// Administrator rights for the installing modes: a process without them
// re-launches itself through the elevation prompt with "--managed-elevated".
#pragma once

#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

inline constexpr std::string_view elevationFlag = "--managed-elevated";

bool isElevated(Platform& platform);
bool hasArgument(Platform& platform, std::string_view argument);
Error restartElevated(Platform& platform, std::string_view argument);

// The gate both installing modes pass first. nullopt: elevated, go on.
// Otherwise the mode returns the value at once (the re-launch's success or
// an error).
std::optional<Error> passElevationGate(Platform& platform);

}  // namespace drovanix
