#include "configure/launcher_image.h"

#include <cstdint>

#include "core/platform/file_system.h"
#include "core/trailer.h"

namespace drovanix::configure {

namespace {

// Lets the launcher's trailer reader work on a file already in memory.
class MemoryInputFile final : public InputFile {
 public:
  explicit MemoryInputFile(ByteView content) : content_(content) {}

  Result<std::int64_t> size() override { return static_cast<std::int64_t>(content_.size()); }
  Error seek(std::int64_t offset) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > content_.size()) {
      return Error("seek beyond the end of the file");
    }
    position_ = static_cast<std::size_t>(offset);
    return {};
  }
  Result<Bytes> read(std::size_t count) override {
    if (count > content_.size() - position_) return Error("unexpected end of file");
    Bytes out(content_.substr(position_, count));
    position_ += count;
    return out;
  }

 private:
  ByteView content_;
  std::size_t position_ = 0;
};

}  // namespace

Result<std::optional<FoundTrailer>> findTrailer(ByteView launcher) {
  MemoryInputFile file(launcher);
  const auto size = static_cast<std::int64_t>(launcher.size());
  for (std::string_view magic : {trailerMagicV2, trailerMagicV1}) {
    Result<std::optional<Bytes>> payload = readTrailer(file, size, magic);
    if (!payload.ok()) return payload.error();
    if (payload.value()) {
      return std::optional<FoundTrailer>(FoundTrailer{magic, std::move(*payload.value())});
    }
  }
  return std::optional<FoundTrailer>();
}

}  // namespace drovanix::configure
