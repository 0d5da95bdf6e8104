// Credentials mode's configuration check and the update-recovery document.
#pragma once

#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/launcher_config.h"
#include "core/result.h"

namespace drovanix {

// Success, or "credential helper configuration is invalid".
Error validateCredentialConfig(const LauncherConfig& config);

// What the helper service records in "update.json".
struct UpdateRecoveryState {
  std::string phase;
  bool recoveryRequired = false;
};

Result<UpdateRecoveryState> decodeUpdateRecoveryState(ByteView json);

// True when the state reports an update in progress or a recovery required.
bool blocksReplacement(const UpdateRecoveryState& state);

}  // namespace drovanix
