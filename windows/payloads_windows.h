// The three programs embedded in the launcher image.
#pragma once

#include "core/platform/platform.h"

namespace drovanix::windows {

// Views straight into the mapped image: the bytes are never copied, and they
// stay valid for the life of the process. A payload missing from the image
// is an empty view, which the core refuses to write.
Payloads embeddedPayloads();

}  // namespace drovanix::windows
