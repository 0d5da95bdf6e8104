#include "core/file_window.h"

namespace drovanix {

Result<Bytes> readWindow(InputFile& file, std::uint64_t offset, std::uint64_t count) {
  if (Error e = file.seek(static_cast<std::int64_t>(offset))) {
    return Error("seek to launcher configuration", e);
  }
  Result<Bytes> bytes = file.read(static_cast<std::size_t>(count));
  if (!bytes.ok()) return Error("read launcher configuration", bytes.error());
  return bytes;
}

}  // namespace drovanix
