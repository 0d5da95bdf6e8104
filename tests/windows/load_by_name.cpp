// Loads each DLL that lies in its own directory by its bare name, as a
// program that leaves the DLL search as it is would load a system library:
// the check that planted markers are found and record their loads.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring directory(MAX_PATH, L'\0');
  directory.resize(GetModuleFileNameW(nullptr, directory.data(), MAX_PATH));
  directory.resize(directory.find_last_of(L'\\') + 1);

  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((directory + L"*.dll").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    LoadLibraryW(entry.cFileName);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return 0;
}
