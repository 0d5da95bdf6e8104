// Files and directories. Every path goes through systemPath, so a path over
// the classic length limit works in every operation.
#include "windows/file_system_windows.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "windows/long_path.h"
#include "windows/open_files_windows.h"
#include "windows/system_error.h"
#include "windows/system_random.h"
#include "windows/text.h"
#include "windows/unique_handle.h"

namespace drovanix::windows {
namespace {

// A name that exists already is skipped; a temporary directory full of
// them is a fault, not something to wait out.
constexpr int temporaryNameAttempts = 10000;

constexpr FileMode ownerWriteBit = 0200;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string joinEntry(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && !isSeparator(path.back())) path += '\\';
  path += name;
  return path;
}

// The directory that holds `path`, or nothing at a root. "C:\a" gives
// "C:\", not "C:", which would mean the drive's current directory.
std::string parentDirectory(std::string path) {
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
  std::size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
  if (cut == 0 || cut == path.size()) return std::string();
  std::string parent = path.substr(0, cut);
  while (parent.size() > 1 && isSeparator(parent.back()) && parent[parent.size() - 2] != ':') {
    parent.pop_back();
  }
  return parent == path ? std::string() : parent;
}

DWORD attributesFor(FileMode mode) {
  return (mode & ownerWriteBit) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

Result<UniqueKernelHandle> openFile(const std::string& path, DWORD access, DWORD disposition,
                                    DWORD attributes) {
  Result<std::wstring> wide = systemPath("open", path);
  if (!wide.ok()) return wide.error();
  UniqueKernelHandle file(CreateFileW(wide.value().c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                      attributes, nullptr));
  if (!file) return fileError("open", path, GetLastError());
  return file;
}

Result<std::unique_ptr<OutputFile>> openOutput(const std::string& path, DWORD disposition,
                                               FileMode mode) {
  Result<UniqueKernelHandle> file = openFile(path, GENERIC_WRITE, disposition, attributesFor(mode));
  if (!file.ok()) return file.error();
  return std::unique_ptr<OutputFile>(
      std::make_unique<WindowsOutputFile>(std::move(file.value()), path));
}

// Attributes of the object `wide` names itself: GetFileAttributesExW does
// not follow a link in the last component.
bool readAttributes(const std::wstring& wide, DWORD& attributes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
  attributes = data.dwFileAttributes;
  return true;
}

bool isRealDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A read-only file refuses deletion until the attribute is cleared.
bool deleteFile(const std::wstring& wide, DWORD attributes) {
  if (DeleteFileW(wide.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  if (!SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return DeleteFileW(wide.c_str()) != 0;
}

bool isDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

Result<std::unique_ptr<InputFile>> WindowsFileSystem::openForReading(const std::string& path) {
  Result<UniqueKernelHandle> file =
      openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.ok()) return file.error();
  return std::unique_ptr<InputFile>(
      std::make_unique<WindowsInputFile>(std::move(file.value()), path));
}

Result<Bytes> WindowsFileSystem::readFile(const std::string& path) {
  Result<UniqueKernelHandle> file =
      openFile(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.ok()) return file.error();
  return readToEnd(file.value().get(), path);
}

Error WindowsFileSystem::writeFile(const std::string& path, ByteView data, FileMode mode) {
  Result<std::unique_ptr<OutputFile>> file = openOutput(path, CREATE_ALWAYS, mode);
  if (!file.ok()) return file.error();
  if (Error error = file.value()->write(data)) return error;
  return file.value()->close();
}

Result<std::unique_ptr<OutputFile>> WindowsFileSystem::createExclusive(const std::string& path,
                                                                       FileMode mode) {
  return openOutput(path, CREATE_NEW, mode);
}

Error WindowsFileSystem::removeFile(const std::string& path) {
  Result<std::wstring> wide = systemPath("remove", path);
  if (!wide.ok()) return wide.error();
  if (!DeleteFileW(wide.value().c_str())) return fileError("remove", path, GetLastError());
  return Error();
}

Error WindowsFileSystem::createDirectories(const std::string& path, FileMode mode) {
  Result<std::wstring> wide = systemPath("mkdir", path);
  if (!wide.ok()) return wide.error();
  DWORD attributes = 0;
  if (readAttributes(wide.value(), attributes)) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Error();
    return fileError("mkdir", path, ERROR_ALREADY_EXISTS);
  }

  const std::string parent = parentDirectory(path);
  if (!parent.empty()) {
    if (Error error = createDirectories(parent, mode)) return error;
  }
  if (CreateDirectoryW(wide.value().c_str(), nullptr)) return Error();
  const DWORD code = GetLastError();
  // Someone else may have made it in the meantime; that is just as good.
  if (readAttributes(wide.value(), attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Error();
  }
  return fileError("mkdir", path, code);
}

Result<std::string> WindowsFileSystem::createTemporaryDirectory(const std::string& prefix) {
  Result<std::string> directory = temporaryDirectory();
  if (!directory.ok()) return directory.error();
  const std::string pattern = joinEntry(directory.value(), prefix) + "*";

  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    std::uint32_t number = 0;
    if (Error error = fillRandom(&number, sizeof number)) return Error("mkdirtemp " + pattern, error);
    const std::string candidate = joinEntry(directory.value(), prefix + std::to_string(number));
    Result<std::wstring> wide = systemPath("mkdirtemp", candidate);
    if (!wide.ok()) return wide.error();
    if (CreateDirectoryW(wide.value().c_str(), nullptr)) return candidate;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return fileError("mkdirtemp", pattern, code);
  }
  return fileError("mkdirtemp", pattern, ERROR_ALREADY_EXISTS);
}

namespace {

// The first failure of a removal is the one it reports.
void keepFirst(Error& first, Error error) {
  if (error && !first) first = std::move(error);
}

// Removes what `path` names unless it is a real directory, which is left for
// the caller to empty first (`isDirectory` is set then). Nothing there is
// nothing to do.
Error removeUnlessDirectory(const std::string& path, bool& isDirectory) {
  Result<std::wstring> wide = systemPath("remove", path);
  if (!wide.ok()) return wide.error();
  DWORD attributes = 0;
  if (!readAttributes(wide.value(), attributes)) {
    const DWORD code = GetLastError();
    if (errorKindOf(code) == ErrorKind::notFound) return Error();
    return fileError("remove", path, code);
  }
  if (isRealDirectory(attributes)) {
    isDirectory = true;
    return Error();
  }
  // A link to a directory is removed as a directory entry, never entered:
  // what it points to is not ours to delete.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? RemoveDirectoryW(wide.value().c_str()) != 0
                           : deleteFile(wide.value(), attributes);
  return removed ? Error() : fileError("remove", path, GetLastError());
}

Error removeEmptiedDirectory(const std::string& path) {
  Result<std::wstring> wide = systemPath("remove", path);
  if (!wide.ok()) return wide.error();
  if (!RemoveDirectoryW(wide.value().c_str())) return fileError("remove", path, GetLastError());
  return Error();
}

}  // namespace

// Everything that can go goes; the first failure is the one reported. The
// walk keeps the paths still to remove and the directories being emptied on
// lists of its own rather than as nested calls, so that a tree of any depth
// fits.
Error WindowsFileSystem::removeTree(const std::string& path) {
  Error first;
  // Taken from the back. An empty path marks the end of the innermost
  // directory being emptied: entry paths are never empty, and there is no
  // mark while nothing is being emptied.
  std::vector<std::string> pending{path};
  std::vector<std::string> emptying;
  while (!pending.empty()) {
    std::string next = std::move(pending.back());
    pending.pop_back();
    if (next.empty() && !emptying.empty()) {
      keepFirst(first, removeEmptiedDirectory(emptying.back()));
      emptying.pop_back();
      continue;
    }
    bool isDirectory = false;
    keepFirst(first, removeUnlessDirectory(next, isDirectory));
    if (!isDirectory) continue;
    pending.emplace_back();
    Result<std::vector<std::string>> entries = listDirectory(next);
    if (!entries.ok()) keepFirst(first, entries.error());
    if (entries.ok()) {
      // In listing order, as the list is taken from the back.
      for (auto name = entries.value().rbegin(); name != entries.value().rend(); ++name) {
        pending.push_back(joinEntry(next, *name));
      }
    }
    emptying.push_back(std::move(next));
  }
  return first;
}

Result<FileStatus> WindowsFileSystem::statNoFollow(const std::string& path) {
  Result<std::wstring> wide = systemPath("lstat", path);
  if (!wide.ok()) return wide.error();
  DWORD attributes = 0;
  if (!readAttributes(wide.value(), attributes)) return fileError("lstat", path, GetLastError());
  FileStatus status;
  status.isDirectory = isRealDirectory(attributes);
  return status;
}

Result<std::vector<std::string>> WindowsFileSystem::listDirectory(const std::string& path) {
  Result<std::wstring> pattern = systemPath("open", joinEntry(path, "*"));
  if (!pattern.ok()) return pattern.error();
  WIN32_FIND_DATAW entry{};
  UniqueFindHandle find(FindFirstFileExW(pattern.value().c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
  std::vector<std::string> names;
  if (!find) {
    // Only a root directory can be without "." and ".."; it is empty then.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return names;
    return fileError("open", path, code);
  }
  do {
    if (!isDotEntry(entry.cFileName)) names.push_back(toUtf8(entry.cFileName));
  } while (FindNextFileW(find.get(), &entry));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) return fileError("readdir", path, code);
  return names;
}

}  // namespace drovanix::windows
