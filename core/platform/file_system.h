// What the launcher needs of the Windows file services. Paths are UTF-8;
// platform errors of file operations read "<op> <path>: <system message>",
// with ErrorKind::notFound / alreadyExists set where that is the cause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace drovanix {

// POSIX permission bits. On Windows they only decide whether a newly created
// file is read-only (owner write bit clear); access lists govern the rest.
using FileMode = unsigned;
inline constexpr FileMode programFileMode = 0700;
inline constexpr FileMode documentFileMode = 0600;

class InputFile {
 public:
  virtual ~InputFile() = default;
  virtual Result<std::int64_t> size() = 0;
  // Positions the file `offset` bytes from its start.
  virtual Error seek(std::int64_t offset) = 0;
  // Reads exactly `count` bytes; a short read is an error.
  virtual Result<Bytes> read(std::size_t count) = 0;
};

// The running launcher's own file, open for reading, and what Windows can
// tell of that open file.
class ImageFile : public InputFile {
 public:
  // Whether the open file is the one the running image was loaded from (by
  // any of its names, a hard link included), not a copy of it nor another
  // file put at its path since the program started.
  virtual Result<bool> isRunningImage() = 0;
  // WinVerifyTrust's verdict on the open file's Authenticode signature, with
  // no user interface and no network retrieval: 0 when it is valid, else
  // the status it returned.
  virtual Result<std::uint32_t> verifySignature() = 0;
};

// A file opened for writing; destroying it unclosed closes it and drops the
// close error.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual Error write(ByteView data) = 0;
  virtual Error close() = 0;
};

struct FileStatus {
  bool isDirectory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Full path of the running executable (its module file name).
  virtual Result<std::string> executablePath() = 0;
  // The current user's temporary directory, as the system reports it.
  virtual Result<std::string> temporaryDirectory() = 0;
  // The machine-wide ProgramData directory (the known folder, not the
  // environment, which the caller of an elevated process controls).
  virtual Result<std::string> programDataDirectory() = 0;

  virtual Result<std::unique_ptr<InputFile>> openForReading(const std::string& path) = 0;
  // Opens `path`, the running executable's path, for reading as openForReading
  // does, as a file that can be compared with the running image.
  virtual Result<std::unique_ptr<ImageFile>> openImageFile(const std::string& path) = 0;
  virtual Result<Bytes> readFile(const std::string& path) = 0;
  // Creates `path` as a new file, as createExclusive does, writes all of
  // `data` and closes it. A failed write leaves the new file in place.
  virtual Error writeFile(const std::string& path, ByteView data, FileMode mode) = 0;
  // Creates `path` as a new file that no one else may write, rename or
  // delete while it is open; fails with ErrorKind::alreadyExists if anything
  // is there, a link included, which is never followed.
  virtual Result<std::unique_ptr<OutputFile>> createExclusive(const std::string& path,
                                                              FileMode mode) = 0;
  // Removes the entry `path` names itself: a file (a read-only one too,
  // unless it has other names), one name of a file with several, a link or
  // junction (never what it points to), an empty directory.
  virtual Error removeFile(const std::string& path) = 0;
  // Gives the entry `from` the name `to` on the same volume; fails when
  // anything stands at `to`.
  virtual Error moveEntry(const std::string& from, const std::string& to) = 0;
  // Puts the file `from` in the place of the file `to`. A handle still open
  // on the old file keeps reaching the old file, never the new one.
  virtual Error replaceFile(const std::string& from, const std::string& to) = 0;

  // Creates "<prefix><random decimal>" in the temporary directory and returns
  // its full path; a name already in use is never reused.
  virtual Result<std::string> createTemporaryDirectory(const std::string& prefix) = 0;
  // Removes `path` and everything below it.
  virtual Error removeTree(const std::string& path) = 0;
  // Status of the object `path` names itself, not of a link's target.
  virtual Result<FileStatus> statNoFollow(const std::string& path) = 0;
  // Names of the entries of a directory, without "." and "..", in no order.
  virtual Result<std::vector<std::string>> listDirectory(const std::string& path) = 0;
};

}  // namespace drovanix
