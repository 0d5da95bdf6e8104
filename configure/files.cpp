#include "configure/files.h"

#include <new>
#include <optional>
#include <random>
#include <vector>

#include "configure/native_file.h"

namespace drovanix::configure {

namespace {

constexpr std::size_t readChunk = 1u << 16;

// Taken names are skipped; this many in a row means something else is
// wrong.
constexpr int temporaryNameAttempts = 100;

Error notRegular(const std::string& operation, const std::string& path, FileKind kind) {
  return Error(operation + " " + path + ": " +
               (kind == FileKind::directory ? "is a directory" : "is not a regular file") +
               "; only a regular file will do");
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Reads to the end of `file`, refusing it once it holds more than `limit`
// bytes. The `expected` bytes that the file system reports are read in
// place; whatever follows (a pipe's content, or a file that grows
// meanwhile) is appended chunk by chunk.
Result<Bytes> readToEnd(NativeFile& file, const std::string& path, std::uint64_t limit,
                        std::uint64_t expected) {
  try {
    Bytes content(static_cast<std::size_t>(expected), '\0');
    std::size_t filled = 0;
    std::vector<char> chunk(readChunk);
    for (;;) {
      const bool inPlace = filled < content.size();
      Result<std::size_t> count = inPlace ? file.read(content.data() + filled, content.size() - filled)
                                          : file.read(chunk.data(), chunk.size());
      if (!count.ok()) return count.error();
      if (count.value() == 0) break;
      if (!inPlace) content.append(chunk.data(), count.value());
      filled += count.value();
      if (filled > limit) {
        return Error("read " + path + ": holds more than " + std::to_string(limit) + " bytes");
      }
    }
    content.resize(filled);
    return content;
  } catch (const std::bad_alloc&) {
    return Error("read " + path + ": not enough memory to hold the file");
  }
}

// A name beside the destination that nothing has yet, created exclusively,
// so that the final rename stays within one directory (and one volume) and
// nothing planted at the name, a link in particular, is written through.
Result<NativeFile> createTemporaryBeside(const std::string& destination, std::string& name) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
  Error taken;
  for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
    name = destination + ".tmp-" + std::to_string(digits(random));
    Result<NativeFile> file = NativeFile::createNew(name);
    if (file.ok() || !file.error().is(ErrorKind::alreadyExists)) return file;
    taken = file.error();
  }
  return taken;
}

Error writeFlushed(NativeFile& file, const std::optional<FileFacts>& replaced,
                   ByteView content) {
  if (Error e = file.givePermissionsOf(replaced)) return e;
  if (Error e = file.writeAll(content)) return e;
  return file.flush();
}

// What stands at `path`, which must be nothing, a regular file or a link to
// one: nothing else is replaced.
Result<std::optional<FileFacts>> replaceableAt(const std::string& path) {
  Result<std::optional<FileFacts>> existing = factsOf(path);
  if (!existing.ok()) return existing.error();
  if (existing.value() && existing.value()->kind != FileKind::regular) {
    return notRegular("replace", path, existing.value()->kind);
  }
  return existing;
}

}  // namespace

Result<Bytes> readLauncherFile(const std::string& path) {
  Result<NativeFile> file = NativeFile::openForReading(path);
  if (!file.ok()) return file.error();
  Result<FileFacts> facts = file.value().facts();
  if (!facts.ok()) return facts.error();
  if (facts.value().kind != FileKind::regular) return notRegular("read", path, facts.value().kind);
  if (facts.value().size > largestLauncherFile) {
    return Error("read " + path + ": is " + mebibytes(facts.value().size) +
                 ", larger than a launcher can be (4 GiB)");
  }
  return readToEnd(file.value(), path, largestLauncherFile, facts.value().size);
}

Result<Bytes> readWholeFile(const std::string& path) {
  Result<NativeFile> file = NativeFile::openForReading(path);
  if (!file.ok()) return file.error();
  Result<FileFacts> facts = file.value().facts();
  if (!facts.ok()) return facts.error();
  if (facts.value().kind == FileKind::directory) return notRegular("read", path, FileKind::directory);
  const std::uint64_t expected =
      facts.value().kind == FileKind::regular ? facts.value().size : 0;
  if (expected > largestSmallFile) {
    return Error("read " + path + ": is " + mebibytes(expected) + ", larger than " +
                 mebibytes(largestSmallFile) + ", more than a configuration or key needs");
  }
  return readToEnd(file.value(), path, largestSmallFile, expected);
}

Error checkOutputReplaceable(const std::string& input, const std::string& output) {
  Result<std::optional<FileFacts>> existing = factsOf(output);
  if (!existing.ok()) return existing.error();
  if (!existing.value()) return {};
  if (existing.value()->kind != FileKind::regular) {
    return Error("--output " + output + " is not a regular file; only a regular file is replaced");
  }
  // A missing or unreadable input is reported when it is read.
  Result<std::optional<FileFacts>> source = factsOf(input);
  if (source.ok() && source.value() && source.value()->identity == existing.value()->identity) {
    return Error("--output names the input file; write the copy to another file");
  }
  return {};
}

Error replaceFile(const std::string& path, ByteView content) {
  Result<std::optional<FileFacts>> replaced = replaceableAt(path);
  if (!replaced.ok()) return replaced.error();
  std::string temporary;
  Result<NativeFile> file = createTemporaryBeside(path, temporary);
  if (!file.ok()) return file.error();
  Error written = writeFlushed(file.value(), replaced.value(), content);
  // Closed before the rename: Windows renames no file open for writing.
  { NativeFile closing = std::move(file.value()); }
  if (!written) written = renameReplacing(temporary, path);
  if (written) removeFile(temporary);
  return written;
}

}  // namespace drovanix::configure
