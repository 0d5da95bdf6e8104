// The embedded payloads a mode writes, checked before the mode starts. A
// launcher image that lacks one (a broken build) carries it as an empty
// view; writing that would leave an empty program file where a program
// should be.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

// Fails with "embedded <payload> is missing" for the first payload that
// `mode` writes and the image lacks.
Error requirePayloadsOf(std::string_view mode, const Payloads& payloads);

}  // namespace drovanix
