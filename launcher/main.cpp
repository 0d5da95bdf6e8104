// The launcher's entry: one run on the Windows platform, exit status 0
// whatever happened (a failure is reported only through the error log).
#include <windows.h>

#include "configuration_key.h"  // generated from DROVANIX_CONFIG_PUBLIC_KEY
#include "core/launcher.h"
#include "windows/dll_search.h"
#include "windows/windows_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  drovanix::windows::loadDllsOnlyFromSystemDirectory();
  try {
    drovanix::windows::WindowsPlatform windows;
    drovanix::Platform platform = windows.platform(drovanix::launcher::configurationKey());
    drovanix::runLauncher(platform);
  } catch (...) {
    // The core reports failures as values; only running out of memory can
    // still throw. Even then the run ends with status 0 like any failure.
  }
  return 0;
}
