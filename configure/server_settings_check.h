// The checks of RustDesk server settings that the configure tool builds a
// file name from: a wrong host or key inside a name shows only when a
// customer's session fails to connect.
#pragma once

#include "configure/rustdesk_settings.h"
#include "core/error.h"

namespace drovanix::configure {

Error checkServerSettings(const RustDeskSettings& settings);

}  // namespace drovanix::configure
