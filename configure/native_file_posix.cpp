#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "configure/native_file.h"

namespace drovanix::configure {

namespace {

constexpr int closed = -1;

Error fileError(const std::string& operation, const std::string& path, int code) {
  return Error(operation + " " + path + ": " + std::strerror(code),
               code == ENOENT ? ErrorKind::notFound
               : code == EEXIST ? ErrorKind::alreadyExists
                                : ErrorKind::other);
}

FileFacts factsFrom(const struct stat& status) {
  FileFacts facts;
  facts.size = static_cast<std::uint64_t>(status.st_size);
  facts.permissions = status.st_mode & 07777;
  if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
    facts.kind = S_ISREG(status.st_mode) ? FileKind::regular : FileKind::directory;
    facts.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                  static_cast<std::uint64_t>(status.st_ino)};
  }
  return facts;
}

// Retried when a signal interrupts it, as POSIX file calls may be.
template <class Call>
auto uninterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

NativeFile::NativeFile(Handle handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

NativeFile::NativeFile(NativeFile&& other) noexcept
    : handle_(std::exchange(other.handle_, closed)), path_(std::move(other.path_)) {}

NativeFile::~NativeFile() {
  if (handle_ != closed) ::close(handle_);
}

Result<NativeFile> NativeFile::openForReading(const std::string& path) {
  // Non-blocking, so that opening a pipe with no writer returns; the type
  // check refuses it afterwards.
  const int handle =
      uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (handle < 0) return fileError("open", path, errno);
  NativeFile file(handle, path);
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return fileError("open", path, errno);
  }
  return file;
}

Result<NativeFile> NativeFile::createNew(const std::string& path) {
  const int handle = uninterrupted([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (handle < 0) return fileError("create", path, errno);
  return NativeFile(handle, path);
}

Result<FileFacts> NativeFile::facts() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0) return fileError("read", path_, errno);
  return factsFrom(status);
}

Result<std::size_t> NativeFile::read(char* into, std::size_t size) {
  const ssize_t count = uninterrupted([&] { return ::read(handle_, into, size); });
  if (count < 0) return fileError("read", path_, errno);
  return static_cast<std::size_t>(count);
}

Error NativeFile::writeAll(ByteView content) {
  while (!content.empty()) {
    const ssize_t count =
        uninterrupted([&] { return ::write(handle_, content.data(), content.size()); });
    if (count < 0) return fileError("write", path_, errno);
    content.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

Error NativeFile::givePermissionsOf(const std::optional<FileFacts>& replaced) {
  mode_t permissions = 0;
  if (replaced) {
    permissions = static_cast<mode_t>(replaced->permissions);
  } else {
    // A new file's, as open() would have made it: the umask can only be
    // read by setting it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions = 0666 & ~mask;
  }
  if (::fchmod(handle_, permissions) != 0) return fileError("write", path_, errno);
  return {};
}

Error NativeFile::flush() {
  if (uninterrupted([&] { return ::fsync(handle_); }) != 0) return fileError("write", path_, errno);
  return {};
}

Result<std::optional<FileFacts>> factsOf(const std::string& path) {
  // O_PATH opens the name without opening the file behind it: no device
  // driver sees an open, and a pipe does not wait for a partner.
  const int handle = uninterrupted([&] { return ::open(path.c_str(), O_PATH | O_CLOEXEC); });
  if (handle < 0) {
    if (errno == ENOENT) return std::optional<FileFacts>();
    return fileError("open", path, errno);
  }
  struct stat status {};
  const int statResult = ::fstat(handle, &status);
  const int statError = errno;
  ::close(handle);
  if (statResult != 0) return fileError("open", path, statError);
  return std::optional<FileFacts>(factsFrom(status));
}

Error renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fileError("rename", to, errno);
  return {};
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace drovanix::configure
