#include "configure/files.h"

#include <fstream>
#include <random>
#include <system_error>

namespace drovanix::configure {

namespace fs = std::filesystem;

namespace {

Error fileError(const std::string& operation, const std::string& path, const std::string& message) {
  return Error(operation + " " + path + ": " + message);
}

// A name beside the destination that no other run picks, so that the final
// rename stays within one directory (and one volume).
fs::path temporaryPathBeside(const fs::path& destination) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  for (;;) {
    fs::path candidate = destination;
    candidate += ".tmp-" + std::to_string(digits(random));
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(candidate, ignored))) return candidate;
  }
}

Error writeNewFile(const fs::path& path, ByteView content, const std::string& shownPath) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fileError("create", shownPath, "cannot open the file for writing");
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return fileError("write", shownPath, "the file could not be written completely");
  return {};
}

}  // namespace

fs::path pathFromUtf8(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

Result<Bytes> readWholeFile(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(pathFromUtf8(path), error)) {
    return fileError("read", path, "is a directory");
  }
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) return fileError("open", path, "cannot open the file for reading");
  Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fileError("read", path, "the file could not be read");
  return content;
}

bool isSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = fs::equivalent(pathFromUtf8(a), pathFromUtf8(b), error);
  return !error && same;
}

Error replaceFile(const std::string& path, ByteView content) {
  const fs::path destination = pathFromUtf8(path);
  const fs::path temporary = temporaryPathBeside(destination);
  Error written = writeNewFile(temporary, content, path);
  std::error_code error;
  if (!written) {
    fs::rename(temporary, destination, error);
    if (error) written = fileError("rename", path, error.message());
  }
  if (written) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return written;
}

}  // namespace drovanix::configure
