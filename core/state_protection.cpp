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

// A protected directory whose entries are being visited. Its handle stays
// open until the last of them is done.
struct OpenDirectory {
  std::unique_ptr<StateObject> object;
  std::size_t pathLength = 0;      // of its path, at the front of the walk's path
  std::vector<std::string> names;  // its entries, in visiting order
  std::size_t next = 0;
};

// Entries are visited in byte order of their UTF-8 names so that a failure
// always stops at the same entry.
Error enter(Platform& platform, const std::string& path, std::unique_ptr<StateObject> object,
            std::vector<OpenDirectory>& open) {
  Result<std::vector<std::string>> listed = platform.files.listDirectory(path);
  if (!listed.ok()) return Error("could not inspect service state directory");
  std::vector<std::string> names = std::move(listed).value();
  std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
  std::sort(names.begin(), names.end());
  open.push_back({std::move(object), path.size(), std::move(names)});
  return {};
}

// Protects everything below the directory at `path`, depth first. The open
// directories are kept on a stack of the walk's own rather than as nested
// calls, so that a tree of any depth fits. Paths are joined as plain text:
// the caller's spelling of the directory is kept, a trailing separator
// included.
Error secureEntries(Platform& platform, std::string path, std::unique_ptr<StateObject> directory) {
  std::vector<OpenDirectory> open;
  if (Error e = enter(platform, path, std::move(directory), open)) return e;
  while (!open.empty()) {
    OpenDirectory& current = open.back();
    if (current.next == current.names.size()) {
      open.pop_back();
      continue;
    }
    path.resize(current.pathLength);
    path += '\\';
    path += current.names[current.next++];
    bool isDirectory = false;
    Result<std::unique_ptr<StateObject>> entry = openProtected(platform, path, isDirectory);
    if (!entry.ok()) return entry.error();
    if (isDirectory) {
      if (Error e = enter(platform, path, std::move(entry).value(), open)) return e;
    }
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
