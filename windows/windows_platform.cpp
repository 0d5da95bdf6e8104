#include "windows/windows_platform.h"

#include "windows/payloads_windows.h"

namespace drovanix::windows {

Platform WindowsPlatform::platform() {
  return Platform{files_,     processes_, services_, stateObjects_,
                  elevation_, crypto_,    clock_,    embeddedPayloads()};
}

}  // namespace drovanix::windows
