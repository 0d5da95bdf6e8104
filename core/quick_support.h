// Quick support: run the embedded RustDesk client once from a private
// temporary directory and remove the directory afterwards.
#pragma once

#include <string>

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

Error launchPortable(Platform& platform, const std::string& filename);

}  // namespace drovanix
