// Managed enrollment: lay down the enrollment service and its files and
// register and start "DrovanixDeskEnrollment".
#pragma once

#include "core/bytes.h"
#include "core/error.h"
#include "core/launcher_config.h"
#include "core/platform/platform.h"

namespace drovanix {

// The first 512 bytes of a tool's output, white space trimmed.
Bytes safeOutput(ByteView output);

Error launchManaged(Platform& platform, LauncherConfig config);

}  // namespace drovanix
