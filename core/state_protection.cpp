#include "core/state_protection.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/claim_nonce.h"

namespace drovanix {
namespace {

// Enough that no one can take the name a directory is moved aside to ahead
// of the move.
constexpr std::size_t asideNameRandomBytes = 6;

// The owners of directories that no user without administrator rights can
// have prepared.
constexpr const char* administratorsSid = "S-1-5-32-544";
constexpr const char* localSystemSid = "S-1-5-18";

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

// Inspects and protects an object open as itself; every step goes through
// its handle, never the path again, so the object that is changed is the
// object that was inspected.
Error protectOpened(StateObject& object, bool& isDirectory) {
  if (Error e = inspect(object, isDirectory)) return e;
  return restrictToAdministrators(object, isDirectory);
}

Result<std::unique_ptr<StateObject>> openProtected(Platform& platform, const std::string& path,
                                                   bool& isDirectory) {
  if (path.find('\0') != std::string::npos) return Error("invalid service state path");
  Result<std::unique_ptr<StateObject>> opened = platform.stateObjects.open(path);
  if (!opened.ok()) return Error("could not lock service state for inspection");
  if (Error e = protectOpened(*opened.value(), isDirectory)) return e;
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

enum class Judgement { trustedDirectory, untrusted, file };

// Access is checked when a handle is opened: whoever made a directory may
// still hold handles on it and on its files, opened before any protection,
// that outlive it. Only a directory made by Administrators or LocalSystem
// (or one they took over) can have no such handles of a user.
Judgement judge(StateObject& object) {
  Result<StateObjectInformation> information = object.information();
  if (!information.ok()) return Judgement::untrusted;
  const std::uint32_t attributes = information.value().attributes;
  if (attributes & fileAttributeReparsePoint) return Judgement::untrusted;
  if (!(attributes & fileAttributeDirectory)) return Judgement::file;
  Result<std::string> owner = object.owner();
  if (owner.ok() && (owner.value() == administratorsSid || owner.value() == localSystemSid)) {
    return Judgement::trustedDirectory;
  }
  return Judgement::untrusted;
}

// The directory has the rules from its creation on, so no one else ever
// holds a handle to it. Its parent must exist: a parent made here would
// carry whatever access its own parent passes on.
Error createStateDirectory(Platform& platform, const std::string& path,
                           const char* creationFailure) {
  if (platform.stateObjects.createDirectory(path, directoryRule)) return Error(creationFailure);
  return {};
}

// The directory goes aside with everything in it and its owner's handles,
// which then reach only the old objects. A handle that keeps it from moving
// ends the run: the directory can neither be used nor replaced.
Error moveAside(Platform& platform, const std::string& path) {
  Result<std::string> random = randomToken(platform, asideNameRandomBytes);
  Error error = random.ok() ? platform.files.moveEntry(path, path + ".untrusted-" + random.value())
                            : random.error();
  if (error) return Error("could not move aside untrusted service state directory", std::move(error));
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

Error secureStateDirectory(Platform& platform, const std::string& path,
                           StateDirectoryScope scope, const char* creationFailure) {
  Result<std::unique_ptr<StateObject>> opened = platform.stateObjects.open(path);
  if (!opened.ok() && opened.error().is(ErrorKind::notFound)) {
    return createStateDirectory(platform, path, creationFailure);
  }
  // What cannot even be opened for inspection cannot be trusted either.
  const Judgement judgement = opened.ok() ? judge(*opened.value()) : Judgement::untrusted;
  if (judgement == Judgement::trustedDirectory) {
    bool isDirectory = false;
    if (Error e = protectOpened(*opened.value(), isDirectory)) return e;
    if (scope == StateDirectoryScope::directoryAlone) return {};
    return secureEntries(platform, path, std::move(opened).value());
  }
  if (judgement == Judgement::file) return Error(creationFailure);

  if (opened.ok()) opened.value().reset();  // no handle of the launcher's holds it in place
  if (Error e = moveAside(platform, path)) return e;
  return createStateDirectory(platform, path, creationFailure);
}

}  // namespace drovanix
