// Locking state files and directories down to LocalSystem and Administrators,
// refusing links, hard-linked files and anything that is not a disk object.
#pragma once

#include <string>

#include "core/error.h"
#include "core/platform/platform.h"

namespace drovanix {

inline constexpr const char* directoryRule = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
inline constexpr const char* fileRule = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";

Error secureStateObject(Platform& platform, const std::string& path, bool recursive);
Error secureStateTree(Platform& platform, const std::string& path);

// What the protection of a state directory covers.
enum class StateDirectoryScope { directoryAlone, wholeTree };

// Makes `path` a state directory that the launcher can trust, and protects
// it. An existing directory is kept only when it is owned by Administrators
// or LocalSystem and is no link; it is then protected (with everything below
// it for the whole tree) through the handle that judged it. Any other
// directory, a link, or an object that cannot be inspected is moved aside to
// "<path>.untrusted-<random>" in the same parent. A missing or moved
// directory is created anew, in a parent that exists, with the directory
// rule from its creation. `creationFailure` is the text of a failed
// creation, and of a file standing at `path`.
Error secureStateDirectory(Platform& platform, const std::string& path,
                           StateDirectoryScope scope = StateDirectoryScope::wholeTree,
                           const char* creationFailure = "could not create service state directory");

}  // namespace drovanix
