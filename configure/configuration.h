// The configuration a copy of the launcher is given, checked with the
// launcher's own rules before a single byte is written.
#pragma once

#include "core/bytes.h"
#include "core/error.h"
#include "core/launcher_config.h"
#include "core/result.h"

namespace drovanix::configure {

// Whether the launcher would accept `config` and run it: a quick-support
// record needs a valid quick-support file name, an installing record must
// pass its mode's own validation.
Error checkConfiguration(const LauncherConfig& config);

// A JSON configuration file for one of the installing modes, read as the
// launcher reads a V2 trailer.
Result<LauncherConfig> configurationFromJson(ByteView json);

// The trailer that makes a launcher run `config`: V1 for quick support, V2
// (compact JSON) for the installing modes. Fails when the configuration
// does not pass checkConfiguration, when its RustDesk file name is not
// valid UTF-8, or when it does not fit in a trailer.
Result<Bytes> trailerFor(const LauncherConfig& config);

}  // namespace drovanix::configure
