// Whether a managed configuration can drive an enrollment.
#pragma once

#include "core/error.h"
#include "core/launcher_config.h"

namespace drovanix {

Error validateManagedConfig(LauncherConfig config);

}  // namespace drovanix
