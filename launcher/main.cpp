// The launcher's entry: one run on the Windows platform, exit status 0
// whatever happened (a failure is reported only through the error log).
#include <windows.h>

#include "core/launcher.h"
#include "windows/windows_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    drovanix::windows::WindowsPlatform windows;
    drovanix::Platform platform = windows.platform();
    drovanix::runLauncher(platform);
  } catch (...) {
    // Only memory exhaustion can get here; the exit status stays 0 as for
    // every other failure, and a run directory has been removed on the way.
  }
  return 0;
}
