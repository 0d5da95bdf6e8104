// State directories that the launcher moved aside as untrusted, as
// "<name>.untrusted-<random>" beside them. Under Wine every directory counts
// as untrusted (it reports the current user as every object's owner), so
// every run that finds a state directory in place leaves such a copy.
#pragma once

#include <string>
#include <vector>

namespace drovanix::wintest {

// The copies of `directory` moved aside, as full paths.
std::vector<std::wstring> movedAside(const std::wstring& directory);

// Removes every copy of `directory` moved aside, with what it holds.
void removeMovedAside(const std::wstring& directory);

}  // namespace drovanix::wintest
