/*
 * Plants a copy of the load-marker DLL under each listed library name in a program's directory,
 * and makes Wine prefer those native copies for that program through DllOverrides in the current
 * user's registry. The constructor writes the copies and then the overrides, throwing if either
 * fails. The destructor deletes the program's whole AppDefaults key, so the overrides go with the
 * object. The log the markers append to reaches the program through environment(). After the run,
 * loads() and loadedNames() read that log back.
 */
#include "tests/windows/planted_libraries.h"

#include <windows.h>

#include <cctype>
#include <set>
#include <stdexcept>

#include "tests/windows/scratch_directory.h"
#include "tests/windows/standin_logs.h"
#include "tests/windows/test_programs.h"
#include "tests/windows/wide_text.h"

namespace drovanix::wintest {
namespace {

// Libraries that are no KnownDLL and that the launcher, or the system
// libraries it uses, load or may load by name: cryptography (bcrypt and what
// CNG and the old CryptoAPI load), the shell's and COM's helpers, profiles
// and security packages, trust and the security descriptor helpers.
constexpr const wchar_t* libraryNames[] = {
    L"bcrypt",  L"bcryptprimitives", L"cryptbase", L"cryptsp", L"rsaenh",   L"crypt32",
    L"msasn1",  L"wintrust",         L"version",   L"uxtheme", L"dwmapi",   L"propsys",
    L"profapi", L"userenv",          L"secur32",   L"sspicli", L"ntmarta",  L"netapi32",
    L"samcli",  L"wldp",             L"apphelp",   L"mpr",     L"dbghelp",  L"winhttp",
    L"iphlpapi", L"dnsapi"};

// Wine's settings for one program, by its file name.
std::wstring applicationKey(const std::wstring& program) {
  return L"Software\\Wine\\AppDefaults\\" + program;
}

// Writes "native,builtin" for every listed name under the program's DllOverrides key; sizeof order
// counts the terminating null, as REG_SZ data should. Once one write fails, && skips the remaining
// writes and false is returned.
bool setNativeFirst(const std::wstring& program) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, (applicationKey(program) + L"\\DllOverrides").c_str(), 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  constexpr wchar_t order[] = L"native,builtin";
  bool allSet = true;
  for (const wchar_t* name : libraryNames) {
    allSet = allSet && RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                                      sizeof order) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return allSet;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

PlantedLibraries::PlantedLibraries(const std::wstring& directory, std::wstring program,
                                   std::wstring logFile)
    : program_(std::move(program)), logFile_(std::move(logFile)) {
  const std::string marker = readWholeFile(loadMarkerLibrary());
  if (marker.empty()) throw std::runtime_error("the load marker is missing: " + narrow(loadMarkerLibrary()));
  for (const wchar_t* name : libraryNames) {
    if (!writeWholeFile(directory + L"\\" + name + L".dll", marker)) {
      throw std::runtime_error("cannot plant " + narrow(name) + ".dll");
    }
  }
  // A constructor that throws gets no destructor call, so the partly written key is deleted here
  // before the exception leaves.
  if (!setNativeFirst(program_)) {
    RegDeleteTreeW(HKEY_CURRENT_USER, applicationKey(program_).c_str());
    throw std::runtime_error("cannot set the library overrides for " + narrow(program_));
  }
}

PlantedLibraries::~PlantedLibraries() { RegDeleteTreeW(HKEY_CURRENT_USER, applicationKey(program_).c_str()); }

std::map<std::wstring, std::wstring> PlantedLibraries::environment() const {
  return {{L"DROVANIX_LOAD_MARKER_LOG", logFile_}};
}

std::vector<std::string> PlantedLibraries::loads() const { return logLines(logFile_); }

std::vector<std::string> PlantedLibraries::plantedNames() {
  // The set sorts and removes duplicates, so this list and loadedNames() compare equal however
  // often or in whatever order the copies were loaded.
  std::set<std::string> names;
  for (const wchar_t* name : libraryNames) names.insert(lowerCase(narrow(name) + ".dll"));
  return {names.begin(), names.end()};
}

std::vector<std::string> PlantedLibraries::loadedNames() const {
  std::set<std::string> names;
  for (const std::string& line : loads()) {
    // The first field is the loaded copy's path; its file name after the last backslash is kept in
    // lower case, so C:\s\BCrypt.dll gives bcrypt.dll.
    const std::string library = splitOn(line, '\t').front();
    names.insert(lowerCase(library.substr(library.find_last_of('\\') + 1)));
  }
  return {names.begin(), names.end()};
}

}  // namespace drovanix::wintest
