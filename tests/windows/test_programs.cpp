#include "tests/windows/test_programs.h"

#include <windows.h>

#include <algorithm>

#include "tests/windows/wide_text.h"

namespace drovanix::wintest {
namespace {

std::wstring testProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\'));
}

// The full path without ".." elements, which the \\?\ form (used for long
// paths) would take literally.
std::wstring besideTestProgram(const char* relativePath) {
  std::wstring relative = widen(relativePath);
  std::replace(relative.begin(), relative.end(), L'/', L'\\');
  const std::wstring joined = testProgramDirectory() + L'\\' + relative;
  const DWORD size = GetFullPathNameW(joined.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(joined.c_str(), size, full.data(), nullptr));
  return full;
}

}  // namespace

std::wstring launcherProgram() { return besideTestProgram(DROVANIX_TEST_LAUNCHER); }
std::wstring helperServiceProgram() { return besideTestProgram(DROVANIX_TEST_HELPER_SERVICE); }
std::wstring argvEchoProgram() { return besideTestProgram(DROVANIX_TEST_ARGV_ECHO); }
std::wstring loadMarkerLibrary() { return besideTestProgram(DROVANIX_TEST_LOAD_MARKER); }
std::wstring loadByNameProgram() { return besideTestProgram(DROVANIX_TEST_LOAD_BY_NAME); }
std::wstring standinInstallerPackage() { return besideTestProgram(DROVANIX_TEST_INSTALLER_PACKAGE); }

}  // namespace drovanix::wintest
