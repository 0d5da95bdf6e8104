#include "windows/windows_platform.h"

#include "windows/payloads_windows.h"

namespace drovanix::windows {

Platform WindowsPlatform::platform(ByteView configurationKey) {
  return Platform{files_,  processes_, services_,          stateObjects_,   elevation_,
                  crypto_, clock_,     embeddedPayloads(), configurationKey};
}

}  // namespace drovanix::windows
