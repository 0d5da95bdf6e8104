/*
 * Finds the copies of a directory that were renamed beside it with an ".untrusted-" suffix, and
 * deletes them with their contents.
 */
#include "tests/windows/moved_aside.h"

#include "tests/windows/scratch_directory.h"

namespace drovanix::wintest {

std::vector<std::wstring> movedAside(const std::wstring& directory) {
  const std::size_t separator = directory.find_last_of(L'\\');
  const std::wstring parent = directory.substr(0, separator);
  // For C:\ProgramData\DrovanixDesk the parent is C:\ProgramData, and a copy is any entry there
  // whose name begins with DrovanixDesk.untrusted-.
  const std::wstring prefix = directory.substr(separator + 1) + L".untrusted-";
  std::vector<std::wstring> copies;
  for (const std::wstring& name : directoryEntries(parent)) {
    if (name.rfind(prefix, 0) == 0) copies.push_back(parent + L"\\" + name);
  }
  return copies;
}

void removeMovedAside(const std::wstring& directory) {
  for (const std::wstring& copy : movedAside(directory)) removeTree(copy);
}

}  // namespace drovanix::wintest
