#include "core/payload_presence.h"

#include "core/launcher_config.h"

namespace drovanix {

Error requirePayloadsOf(std::string_view mode, const Payloads& payloads) {
  // As launchRustDesk dispatches: every mode but the installing ones is
  // quick support.
  const char* missing = nullptr;
  if (mode != modeManaged && mode != modeCredentials) {
    if (payloads.rustdeskExecutable.empty()) missing = "embedded RustDesk client is missing";
  } else if (payloads.helperServiceExecutable.empty()) {
    missing = "embedded helper service program is missing";
  } else if (mode == modeManaged && payloads.rustdeskMSI.empty()) {
    missing = "embedded RustDesk installer package is missing";
  }
  return missing != nullptr ? Error(missing) : Error();
}

}  // namespace drovanix
