#include "core/state_protection.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drovanix {
namespace {

// Access comes from the rules applied afterwards, not from the mode.
constexpr FileMode stateDirectoryMode = 0700;

// Refuses whatever could redirect or alias the protected data: links,
// devices, pipes and files reachable under a second name.
Error inspect(StateObject& object, bool& isDirectory) {
  Result<StateObjectInformation> information = object.information();
  if (!information.ok()) return Error("could not inspect service state");
  std::uint32_t attributes = information.value().attributes;
  if (attributes & fileAttributeReparsePoint) {
    return Error("service state contains an unsafe reparse point");
  }
  Result<std::uint32_t> fileType = object.fileType();
  if (!fileType.ok() || fileType.value() != fileTypeDisk || (attributes & fileAttributeDevice)) {
    return Error("service state contains an unsafe file");
  }
  isDirectory = (attributes & fileAttributeDirectory) != 0;
  // Directories always count their subdirectories' links; only files can be
  // aliased by a hard link.
  if (!isDirectory && information.value().numberOfLinks != 1) {
    return Error("service state contains an unsafe hard link");
  }
  return {};
}

Error restrictToAdministrators(StateObject& object, bool isDirectory) {
  switch (object.protect(isDirectory ? directoryRule : fileRule)) {
    case ProtectionOutcome::applied: return {};
    case ProtectionOutcome::descriptorInvalid: return Error("invalid service state permissions");
    case ProtectionOutcome::ownerMissing: return Error("invalid service state owner");
    case ProtectionOutcome::daclMissing: return Error("invalid service state ACL");
    case ProtectionOutcome::notApplied: break;
  }
  return Error("could not restrict service state to Administrators and LocalSystem");
}

// Opens the object `path` names as itself and protects it; every step goes
// through the returned handle, never the path again, so the object that is
// changed is the object that was inspected.
Result<std::unique_ptr<StateObject>> openProtected(Platform& platform, const std::string& path,
                                                   bool& isDirectory) {
  if (path.find('\0') != std::string::npos) return Error("invalid service state path");
  Result<std::unique_ptr<StateObject>> opened = platform.stateObjects.open(path);
  if (!opened.ok()) return Error("could not lock service state for inspection");
  if (Error e = inspect(*opened.value(), isDirectory)) return e;
  if (Error e = restrictToAdministrators(*opened.value(), isDirectory)) return e;
  return opened;
}

// Puts the entries of the directory at `path` on the walk's list of paths
// still to visit, behind the mark that ends the directory. The list is taken
// from its back, so the entries go on in descending byte order of their
// UTF-8 names, to be visited in ascending order: a failure always stops at
// the same entry. Paths are joined as plain text: the caller's spelling of
// the directory is kept, a trailing separator included.
Error pushEntries(Platform& platform, const std::string& path, std::vector<std::string>& pending) {
  Result<std::vector<std::string>> listed = platform.files.listDirectory(path);
  if (!listed.ok()) return Error("could not inspect service state directory");
  std::vector<std::string>& names = listed.value();
  std::sort(names.begin(), names.end());
  pending.emplace_back();
  for (std::size_t i = names.size(); i-- > 0;) {
    if (names[i] != "." && names[i] != "..") pending.push_back(path + "\\" + names[i]);
  }
  return {};
}

// Protects everything below the protected directory at `path`, depth first,
// without one call per level: the paths still to visit and the handles of
// the directories whose entries are being visited are kept on lists of the
// walk's own, so that a tree of any depth fits. Each directory's handle
// stays open until the last of its entries is done.
Error secureEntries(Platform& platform, const std::string& path, std::unique_ptr<StateObject> directory) {
  std::vector<std::unique_ptr<StateObject>> openDirectories;
  openDirectories.push_back(std::move(directory));
  // An empty path marks the end of the innermost open directory's entries.
  std::vector<std::string> pending;
  if (Error e = pushEntries(platform, path, pending)) return e;
  while (!pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    if (next.empty()) {
      openDirectories.pop_back();
      continue;
    }
    bool isDirectory = false;
    Result<std::unique_ptr<StateObject>> entry = openProtected(platform, next, isDirectory);
    if (!entry.ok()) return entry.error();
    if (!isDirectory) continue;
    openDirectories.push_back(std::move(entry).value());
    if (Error e = pushEntries(platform, next, pending)) return e;
  }
  return {};
}

}  // namespace

Error secureStateObject(Platform& platform, const std::string& path, bool recursive) {
  bool isDirectory = false;
  Result<std::unique_ptr<StateObject>> object = openProtected(platform, path, isDirectory);
  if (!object.ok()) return object.error();
  if (isDirectory && recursive) return secureEntries(platform, path, std::move(object).value());
  return {};
}

Error secureStateTree(Platform& platform, const std::string& path) {
  return secureStateObject(platform, path, true);
}

Error secureStateDirectory(Platform& platform, const std::string& path) {
  if (platform.files.createDirectories(path, stateDirectoryMode)) {
    return Error("could not create service state directory");
  }
  return secureStateTree(platform, path);
}

}  // namespace drovanix
