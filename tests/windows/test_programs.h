// Where the built programs under test and the payloads they embed lie. The
// build records their places relative to the test program, so the tree can
// be run from anywhere (under Wine the build directory appears on drive Z:).
#pragma once

#include <string>

namespace drovanix::wintest {

std::wstring launcherProgram();          // the launcher with the stand-in payloads
std::wstring helperServiceProgram();     // the stand-in helper service
std::wstring standinInstallerPackage();  // the stand-in installer package
std::wstring argvEchoProgram();
std::wstring loadMarkerLibrary();        // records its loads (load_marker.cpp)
std::wstring loadByNameProgram();        // loads libraries as an unguarded program does

}  // namespace drovanix::wintest
