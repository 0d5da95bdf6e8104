#include "windows/state_objects_windows.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <utility>

#include "windows/long_path.h"
#include "windows/system_error.h"
#include "windows/text.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

// Enough to inspect the object and to replace its owner and DACL, and no
// more; other openers may still read it.
constexpr DWORD stateObjectAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES;
// A directory can only be opened with backup semantics; a link in the last
// component is opened as itself, not followed.
constexpr DWORD stateObjectFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr SECURITY_INFORMATION ownerAndProtectedDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;

// The security descriptor of an SDDL text; empty when it does not convert.
UniqueLocalMemory convertRule(const std::string& sddl) {
  std::optional<std::wstring> wideSddl = toWide(sddl);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!wideSddl || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                       wideSddl->c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return UniqueLocalMemory();
  }
  return UniqueLocalMemory(descriptor);
}

class WindowsStateObject final : public StateObject {
 public:
  explicit WindowsStateObject(UniqueKernelHandle handle) : handle_(std::move(handle)) {}

  Result<StateObjectInformation> information() override {
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(handle_.get(), &facts)) return systemError(GetLastError());
    StateObjectInformation information;
    information.attributes = facts.dwFileAttributes;
    information.numberOfLinks = facts.nNumberOfLinks;
    return information;
  }

  Result<std::uint32_t> fileType() override {
    const DWORD type = GetFileType(handle_.get());
    if (type == FILE_TYPE_UNKNOWN) {
      const DWORD code = GetLastError();
      if (code != NO_ERROR) return systemError(code);
    }
    return static_cast<std::uint32_t>(type);
  }

  Result<std::string> owner() override {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(handle_.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                         &owner, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return systemError(status);
    UniqueLocalMemory descriptorOwner(descriptor);
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(owner, &text)) return systemError(GetLastError());
    UniqueLocalMemory textOwner(text);
    return toUtf8(text);
  }

  ProtectionOutcome protect(const std::string& sddl) override {
    UniqueLocalMemory descriptorOwner = convertRule(sddl);
    if (!descriptorOwner) return ProtectionOutcome::descriptorInvalid;
    PSECURITY_DESCRIPTOR descriptor = descriptorOwner.get();

    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted)) {
      return ProtectionOutcome::ownerMissing;
    }
    BOOL daclPresent = FALSE;
    PACL dacl = nullptr;
    BOOL daclDefaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor, &daclPresent, &dacl, &daclDefaulted) ||
        !daclPresent || dacl == nullptr) {
      return ProtectionOutcome::daclMissing;
    }
    if (SetSecurityInfo(handle_.get(), SE_FILE_OBJECT, ownerAndProtectedDacl, owner, nullptr, dacl,
                        nullptr) != ERROR_SUCCESS) {
      return ProtectionOutcome::notApplied;
    }
    return ProtectionOutcome::applied;
  }

 private:
  UniqueKernelHandle handle_;
};

}  // namespace

Result<std::unique_ptr<StateObject>> WindowsStateObjects::open(const std::string& path) {
  Result<std::wstring> widePath = systemPath("open", path);
  if (!widePath.ok()) return widePath.error();
  UniqueKernelHandle handle(CreateFileW(widePath.value().c_str(), stateObjectAccess,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, stateObjectFlags,
                                        nullptr));
  if (!handle) return fileError("open", path, GetLastError());
  return std::unique_ptr<StateObject>(std::make_unique<WindowsStateObject>(std::move(handle)));
}

Error WindowsStateObjects::createDirectory(const std::string& path, const std::string& sddl) {
  Result<std::wstring> widePath = systemPath("mkdir", path);
  if (!widePath.ok()) return widePath.error();
  UniqueLocalMemory descriptor = convertRule(sddl);
  if (!descriptor) return fileError("mkdir", path, GetLastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  if (!CreateDirectoryW(widePath.value().c_str(), &attributes)) {
    return fileError("mkdir", path, GetLastError());
  }
  return Error();
}

}  // namespace drovanix::windows
