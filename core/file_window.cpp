#include "core/file_window.h"

#include <utility>

namespace drovanix {

Error readWindow(InputFile& file, std::uint64_t offset, std::uint64_t count, Bytes& bytes) {
  if (Error e = file.seek(static_cast<std::int64_t>(offset))) {
    return Error("seek to launcher configuration", e);
  }
  Result<Bytes> read = file.read(static_cast<std::size_t>(count));
  if (!read.ok()) return Error("read launcher configuration", read.error());
  bytes = std::move(read).value();
  return {};
}

}  // namespace drovanix
