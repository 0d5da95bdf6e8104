// Marker libraries planted beside a program under the names of system
// libraries, as a web page may drop files into a downloads folder. Each copy
// records in a log when it is loaded (load_marker.cpp).
//
// Wine prefers its own builtin libraries; native-first overrides for the
// planted names give the order Windows uses for a library that is no
// KnownDLL: the program's directory first. Wine reads WINEDLLOVERRIDES
// only from the environment a process gets from Unix, not from one that a
// Windows program hands to its child, so the overrides are set for the
// program's file name in the registry (AppDefaults), for as long as the
// markers lie there.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace drovanix::wintest {

class PlantedLibraries {
 public:
  // Plants a marker under each name in `directory`, where `program` (a file
  // name such as "drovanix-quick-support.exe") lies; loads are logged to
  // `logFile`.
  PlantedLibraries(const std::wstring& directory, std::wstring program, std::wstring logFile);
  ~PlantedLibraries();
  PlantedLibraries(const PlantedLibraries&) = delete;
  PlantedLibraries& operator=(const PlantedLibraries&) = delete;

  // The variable that names the log, for the program's environment.
  std::map<std::wstring, std::wstring> environment() const;

  // One line per load: "<the planted copy's path>\t<the loading program's path>".
  std::vector<std::string> loads() const;

  // The file names of the planted copies ("bcrypt.dll"), and of those that
  // were loaded, each once, in lower case and in order.
  static std::vector<std::string> plantedNames();
  std::vector<std::string> loadedNames() const;

 private:
  std::wstring program_;
  std::wstring logFile_;
};

}  // namespace drovanix::wintest
