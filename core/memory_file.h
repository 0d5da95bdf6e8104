// An input file whose content is already in memory, so that the readers of
// the launcher's own file also serve the configure tool, which holds the
// whole launcher.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/platform/file_system.h"

namespace drovanix {

class MemoryFile final : public InputFile {
 public:
  // `content` must outlive the file.
  explicit MemoryFile(ByteView content) : content_(content) {}

  Result<std::int64_t> size() override;
  Error seek(std::int64_t offset) override;
  Result<Bytes> read(std::size_t count) override;

 private:
  ByteView content_;
  std::size_t position_ = 0;
};

}  // namespace drovanix
