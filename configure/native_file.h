// The configure tool's file operations on one system: an open file, what
// the file system says of it, and the operations on names that an
// all-or-nothing replacement needs. Implemented once per system
// (native_file_posix.cpp, native_file_windows.cpp); every error reads
// "<operation> <path>: <reason>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/result.h"

namespace drovanix::configure {

enum class FileKind { regular, directory, other };

// Which file a name leads to, as the file system tells it rather than as
// the name is spelled: every name of one file gives the same identity.
// Device and inode on POSIX; volume serial number and file index on
// Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  // Known for regular files and directories only: devices and pipes have
  // none that tells one from another.
  std::optional<FileIdentity> identity;
  // POSIX permission bits; Windows keeps access in lists that a replacement
  // takes from the folder.
  unsigned permissions = 0;
};

class NativeFile {
 public:
#ifdef _WIN32
  using Handle = void*;
#else
  using Handle = int;
#endif

  // For reading, through links.
  static Result<NativeFile> openForReading(const std::string& path);
  // A new file for writing, created here: fails with alreadyExists when
  // anything has the name, a link included, which is never followed. Only
  // its owner may open it until it is given its permissions.
  static Result<NativeFile> createNew(const std::string& path);

  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) = delete;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();

  Result<FileFacts> facts() const;
  // Up to `size` bytes into `into`; 0 at the end of the file.
  Result<std::size_t> read(char* into, std::size_t size);
  // The permissions of `replaced`, the file this one takes the place of, or
  // those of a new file when there is none: a copy that its owner kept
  // private (it may hold a token) stays private.
  Error givePermissionsOf(const std::optional<FileFacts>& replaced);
  Error writeAll(ByteView content);
  // Returns once the content is on the disk.
  Error flush();

 private:
  NativeFile(Handle handle, std::string path);

  Handle handle_;
  std::string path_;
};

// What the file system says of the file that `path` leads to, through
// links; nothing when there is none. Opens no file for reading, so that a
// device or a pipe is not disturbed.
Result<std::optional<FileFacts>> factsOf(const std::string& path);

// Gives the file `from` the name `to`, in place of whatever had it.
Error renameReplacing(const std::string& from, const std::string& to);

// Best effort, for clean-up after another failure.
void removeFile(const std::string& path);

}  // namespace drovanix::configure
