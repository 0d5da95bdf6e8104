// Credentials mode: replace the credential helper service and the update
// recovery supervisor.
#pragma once

#include "core/error.h"
#include "core/launcher_config.h"
#include "core/platform/platform.h"

namespace drovanix {

Error launchCredentialHelper(Platform& platform, LauncherConfig config);

}  // namespace drovanix
