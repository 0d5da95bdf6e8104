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

DWORD attributesFor(FileMode mode) {
  return (mode & ownerWriteBit) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

Result<UniqueKernelHandle> openFile(const std::string& path, DWORD access, DWORD sharing,
                                    DWORD disposition, DWORD flags) {
  Result<std::wstring> wide = systemPath("open", path);
  if (!wide.ok()) return wide.error();
  UniqueKernelHandle file(
      CreateFileW(wide.value().c_str(), access, sharing, nullptr, disposition, flags, nullptr));
  if (!file) return fileError("open", path, GetLastError());
  return file;
}

Result<UniqueKernelHandle> openInput(const std::string& path) {
  return openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL);
}

// Always a new file, never one that was there, nor one behind a link at the
// name; no one else may write to, rename or delete it while it is written.
Result<std::unique_ptr<OutputFile>> createOutput(const std::string& path, FileMode mode) {
  Result<UniqueKernelHandle> file =
      openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
               attributesFor(mode) | FILE_FLAG_OPEN_REPARSE_POINT);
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

// Clears the read-only attribute through a handle on the entry itself, and
// only when it is the file's one name: through a second name it would change
// the file that the other name stands for.
bool clearReadOnly(const std::wstring& wide) {
  UniqueKernelHandle entry(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!entry || !GetFileInformationByHandle(entry.get(), &facts)) return false;
  if (facts.nNumberOfLinks != 1) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  FILE_BASIC_INFO basic{};  // times of zero are left as they are
  basic.FileAttributes = facts.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  // No attributes at all would mean "unchanged" too.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

// MoveFileExW within one volume: the entry keeps its object and gets the new
// name. A failure is reported as `operation` on `subject`.
Error moveFile(std::string_view operation, const std::string& subject, const std::string& from,
               const std::string& to, DWORD flags) {
  Result<std::wstring> wideFrom = systemPath(operation, from);
  if (!wideFrom.ok()) return wideFrom.error();
  Result<std::wstring> wideTo = systemPath(operation, to);
  if (!wideTo.ok()) return wideTo.error();
  if (!MoveFileExW(wideFrom.value().c_str(), wideTo.value().c_str(), flags)) {
    return fileError(operation, subject, GetLastError());
  }
  return Error();
}

bool isDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

Result<std::unique_ptr<InputFile>> WindowsFileSystem::openForReading(const std::string& path) {
  Result<UniqueKernelHandle> file = openInput(path);
  if (!file.ok()) return file.error();
  return std::unique_ptr<InputFile>(
      std::make_unique<WindowsInputFile>(std::move(file.value()), path));
}

Result<std::unique_ptr<ImageFile>> WindowsFileSystem::openImageFile(const std::string& path) {
  Result<UniqueKernelHandle> file = openInput(path);
  if (!file.ok()) return file.error();
  return std::unique_ptr<ImageFile>(
      std::make_unique<WindowsImageFile>(std::move(file.value()), path));
}

Result<Bytes> WindowsFileSystem::readFile(const std::string& path) {
  Result<UniqueKernelHandle> file = openInput(path);
  if (!file.ok()) return file.error();
  return readToEnd(file.value().get(), path);
}

Error WindowsFileSystem::writeFile(const std::string& path, ByteView data, FileMode mode) {
  Result<std::unique_ptr<OutputFile>> file = createOutput(path, mode);
  if (!file.ok()) return file.error();
  if (Error error = file.value()->write(data)) return error;
  return file.value()->close();
}

Result<std::unique_ptr<OutputFile>> WindowsFileSystem::createExclusive(const std::string& path,
                                                                       FileMode mode) {
  return createOutput(path, mode);
}

Error WindowsFileSystem::removeFile(const std::string& path) {
  Result<std::wstring> wide = systemPath("remove", path);
  if (!wide.ok()) return wide.error();
  const std::wstring& name = wide.value();
  DWORD attributes = 0;
  if (!readAttributes(name, attributes)) return fileError("remove", path, GetLastError());
  // A junction or a link to a directory goes as an entry, as an empty
  // directory does; what it points to stays.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? RemoveDirectoryW(name.c_str()) != 0
                           : ((attributes & FILE_ATTRIBUTE_READONLY) == 0 || clearReadOnly(name)) &&
                                 DeleteFileW(name.c_str()) != 0;
  if (!removed) return fileError("remove", path, GetLastError());
  return Error();
}

Error WindowsFileSystem::moveEntry(const std::string& from, const std::string& to) {
  return moveFile("rename", from, from, to, 0);
}

Error WindowsFileSystem::replaceFile(const std::string& from, const std::string& to) {
  return moveFile("replace", to, from, to, MOVEFILE_REPLACE_EXISTING);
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
