// Files and directories opened as themselves (never through a link) so that
// they can be inspected and given a new owner and DACL through one handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace drovanix {

inline constexpr std::uint32_t fileAttributeDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t fileAttributeDevice = 0x40;         // FILE_ATTRIBUTE_DEVICE
inline constexpr std::uint32_t fileAttributeReparsePoint = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t fileTypeDisk = 1;                   // FILE_TYPE_DISK

struct StateObjectInformation {
  std::uint32_t attributes = 0;
  std::uint32_t numberOfLinks = 1;
};

// Which step of applying a security descriptor failed, if any.
enum class ProtectionOutcome {
  applied,
  descriptorInvalid,  // ConvertStringSecurityDescriptorToSecurityDescriptorW
  ownerMissing,       // GetSecurityDescriptorOwner
  daclMissing,        // GetSecurityDescriptorDacl failed, absent or null
  notApplied,         // SetSecurityInfo
};

class StateObject {
 public:
  virtual ~StateObject() = default;
  virtual Result<StateObjectInformation> information() = 0;  // GetFileInformationByHandle
  virtual Result<std::uint32_t> fileType() = 0;               // GetFileType
  // The owner's SID in text form ("S-1-5-32-544"), read through this handle
  // (GetSecurityInfo).
  virtual Result<std::string> owner() = 0;
  // Converts `sddl` and sets its owner and protected DACL on this handle.
  virtual ProtectionOutcome protect(const std::string& sddl) = 0;
};

class StateObjects {
 public:
  virtual ~StateObjects() = default;
  // CreateFileW(READ_CONTROL|WRITE_DAC|WRITE_OWNER|FILE_READ_ATTRIBUTES,
  // FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT|
  // FILE_FLAG_BACKUP_SEMANTICS) on the object the last component names.
  virtual Result<std::unique_ptr<StateObject>> open(const std::string& path) = 0;
  // CreateDirectoryW with the security descriptor converted from `sddl`, so
  // that the directory has its owner and DACL from the moment it exists.
  // Fails with ErrorKind::alreadyExists when anything stands at `path`.
  virtual Error createDirectory(const std::string& path, const std::string& sddl) = 0;
};

}  // namespace drovanix
