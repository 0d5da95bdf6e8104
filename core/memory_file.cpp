#include "core/memory_file.h"

namespace drovanix {

Result<std::int64_t> MemoryFile::size() { return static_cast<std::int64_t>(content_.size()); }

Error MemoryFile::seek(std::int64_t offset) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) > content_.size()) {
    return Error("seek beyond the end of the file");
  }
  position_ = static_cast<std::size_t>(offset);
  return {};
}

Result<Bytes> MemoryFile::read(std::size_t count) {
  if (count > content_.size() - position_) return Error("unexpected end of file");
  Bytes out(content_.substr(position_, count));
  position_ += count;
  return out;
}

}  // namespace drovanix
