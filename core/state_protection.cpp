#include "core/state_protection.h"

#include <algorithm>
#include <memory>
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

// Entries are visited in byte order of their UTF-8 names so that a failure
// always stops at the same entry. Paths are joined as plain text: the caller's
// spelling of the directory is kept, a trailing separator included.
Error secureEntries(Platform& platform, const std::string& path) {
  Result<std::vector<std::string>> listed = platform.files.listDirectory(path);
  if (!listed.ok()) return Error("could not inspect service state directory");
  std::vector<std::string> names = std::move(listed).value();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    if (Error e = secureStateTree(platform, path + "\\" + name)) return e;
  }
  return {};
}

}  // namespace

Error secureStateObject(Platform& platform, const std::string& path, bool recursive) {
  if (path.find('\0') != std::string::npos) return Error("invalid service state path");

  // Every step below goes through this one handle, never the path again, so
  // the object that is changed is the object that was inspected. It stays
  // open while the entries below are visited.
  Result<std::unique_ptr<StateObject>> opened = platform.stateObjects.open(path);
  if (!opened.ok()) return Error("could not lock service state for inspection");
  StateObject& object = *opened.value();

  bool isDirectory = false;
  if (Error e = inspect(object, isDirectory)) return e;
  if (Error e = restrictToAdministrators(object, isDirectory)) return e;
  if (isDirectory && recursive) return secureEntries(platform, path);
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
